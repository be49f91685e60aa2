// signal-chats: the channels and groups that the account is in, with the ids that the channel
// setting takes, read from TDLib over the reader's own session.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "channels/slots.h"
#include "messaging/tdlib_client.h"

enum class ChatKind { channel, supergroup, basic_group };

/// One channel or group of the account.
struct ListedChat {
  std::int64_t id = 0;  ///< as the channel setting takes it: the bare supergroup or basic group number
  ChatKind kind = ChatKind::channel;
  std::string title;
  std::string username;  ///< the public username, without "@"; empty when there is none
  /// the basic group that Telegram upgraded into this supergroup, 0 for none
  std::int64_t upgraded_from = 0;
};

/// Starts `client` with the phone number (logging in where the session holds no login, as the
/// reader does), loads the account's main and archive chat lists and returns the channels,
/// supergroups and basic groups among them that the account is a member of, sorted by title
/// ignoring case. Only requests that read are sent. Throws ClientError or std::runtime_error
/// naming what failed, and saying so when another program holds the session.
std::vector<ListedChat> list_chats(TelegramClient& client, const std::string& phone_number);

/// One line per chat in aligned columns: the id, the kind ("channel", "supergroup", "basic
/// group"), the username with "@" (a column only when some chat has one), "slot N" for a chat
/// that slot N of `watched` watches, directly or as the supergroup its basic group became (a
/// column only when some chat is watched), and the title last.
std::string format_chat_list(const std::vector<ListedChat>& chats, const Slots& watched = {});

/// What to put into the settings to watch one of `chats`: a CHANNELS line for a channel that
/// `watched` does not watch yet (its title made fit for the settings file), and the form for
/// several; empty when there are no chats.
std::string watch_hint(const std::vector<ListedChat>& chats, const Slots& watched);
