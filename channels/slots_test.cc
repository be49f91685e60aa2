#include "channels/slots.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The number of the slot found, nothing for none.
using Number = std::optional<std::size_t>;

Number number_of(const Slot* slot) { return slot ? Number{slot->number} : Number{}; }
constexpr std::int64_t export_kind_bits = std::int64_t{1} << 33;  // the old export form's kind above the low 32 bits

// Slot 1 a channel, slot 2 a basic group: the table holds bare ids, whatever the chat's kind.
const Slots channels{{1385294675, "Kestrave VIP", "CHANNEL_01.txt"}, {4242, "Gold group", "CHANNEL_02.txt"}};

TEST(Slots, ADestinationFindsItsSlotByKindAndId) {
  struct Case {
    const char* name;
    Destination destination;
    Number slot;
  };
  const std::vector<Case> cases = {
      {"slot 1's channel", {PeerKind::peerChannel, 1385294675}, 1},
      {"slot 2's basic group", {PeerKind::peerChat, 4242}, 2},
      {"a channel and a group are matched alike by the bare id", {PeerKind::peerChat, 1385294675}, 1},
      {"a user with a watched id", {PeerKind::peerUser, 1385294675}, std::nullopt},
      {"a secret chat with a watched id", {PeerKind::other, 4242}, std::nullopt},
      {"a channel no slot has", {PeerKind::peerChannel, 1385294676}, std::nullopt},
      {"no destination at all", {}, std::nullopt},
      {"the supergroup form of a channel's chat id", {PeerKind::peerChannel, -1001385294675}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(number_of(channels.slot_of(c.destination)), c.slot);
  }
  EXPECT_EQ(number_of(Slots{}.slot_of({PeerKind::peerChannel, 1385294675})), Number{}) << "no slots, nothing watched";
}

TEST(Slots, AnExportsChatIdFindsItsSlotInTodaysFormAndTheOldOne) {
  struct Case {
    std::int64_t chat_id;
    Number slot;
  };
  const std::vector<Case> cases = {
      {1385294675, 1},
      {4242, 2},
      {export_kind_bits + 1385294675, 1},
      {export_kind_bits + 4242, 2},
      {3333, std::nullopt},
      {export_kind_bits + 3333, std::nullopt},
      {export_kind_bits, std::nullopt},
      {(std::int64_t{1} << 32) + 4242, std::nullopt},  // only the number plus 2^33 is the old form
      {-1001385294675, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(number_of(channels.slot_of_export_chat(c.chat_id)), c.slot) << c.chat_id;
  // An id beyond the low 32 bits has no old form: the number plus 2^33 is another chat.
  const Slots wide{{std::int64_t{5} << 32, "", ""}};
  EXPECT_EQ(number_of(wide.slot_of_export_chat(std::int64_t{5} << 32)), Number{1});
  EXPECT_EQ(number_of(wide.slot_of_export_chat(export_kind_bits + (std::int64_t{5} << 32))), Number{});
}

}  // namespace
