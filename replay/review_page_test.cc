/*
 * Checks the review page writer by writing into string streams and comparing either the exact HTML
 * or the parts that matter. Row cases are compared byte for byte, including the row class: c when
 * a command was written, f on failure, n when nothing was written. The whole-page test recomputes
 * SHA-256 hashes of the page's own style and script and checks that the policy names them. It also
 * checks that every outside text arrives escaped. Two helpers find the text between markers and
 * count occurrences.
 */
#include "replay/review_page.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/local_time.h"
#include "platform/sha256.h"

namespace {

/// The text between `open` and the `close` after it, from `from` on; "" when there is none.
std::string between(const std::string& text, const std::string& open, const std::string& close, std::size_t from = 0) {
  // The close marker is searched only after the open marker ends, so between("a<b>c</b>", "<b>",
  // "</b>") gives "c".
  const std::size_t start = text.find(open, from);
  if (start == std::string::npos) return "";
  const std::size_t end = text.find(close, start + open.size());
  return end == std::string::npos ? "" : text.substr(start + open.size(), end - start - open.size());
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  // Each search resumes past the whole match, so matches never overlap: count_of("aaaa", "aa") is
  // 2, not 3.
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

}  // namespace

TEST(ReviewPage, RowsShowTheMessageBesideWhatTheReaderDid) {
  const std::string rule = "Received trade signal from: Kestrave VIP (Received: 2026.12.16 09:30:00)";
  // Four handlings: one wrote a command, one failed with a reason full of quotes and markup, one
  // did nothing, and one had two rules hold.
  const HandlingOutcome written{true, "/open EURUSD,SELL,1.09,0,0,-1,-1,17", "", 0, {rule}};
  const HandlingOutcome failed{true, "", "line 1 holds \"BUY\" or \"SELL\" but no \"@\": <B>BUY</B> & SELL", 0, {rule}};
  const HandlingOutcome nothing{true, "", ""};
  const HandlingOutcome two_rules{
      true, "", "", 0, {"Received trade close from: K (Received: t)", "Received trade delete from: <K> (Received: t)"}};
  // The expected date cell uses the same local_time_stamp the page uses, so the cases hold in any
  // time zone.
  const std::string date = local_time_stamp(17);
  // Seven lines is enough to be folded: the expected cell gets class l and an inner div, while the
  // shorter texts here are left bare.
  const std::string long_text = "1\n2\n3\n4\n5\n6\n7";
  struct Case {
    PageRow row;
    std::string html;
  };
  // The expected HTML depends on row.number. Row 0 opens the first block with its colgroup, row
  // 200 closes that block and opens the next, and rows 1 to 3 only add their tr.
  const Case cases[] = {
      {{0, 17, 2, {}, "EURUSD SELL @ 1.09", written},
       "<div class=b><table><colgroup><col class=d><col class=i><col class=i><col class=t><col class=r><col></colgroup>\n"
       "<tr class=c><td>" + date + "<td>2<td><td>EURUSD SELL @ 1.09<td>" + rule + "<td>/open EURUSD,SELL,1.09,0,0,-1,-1,17\n"},
      // line breaks kept; the reason of a failure, escaped as every text
      {{1, 17, 3, {}, "<b>BUY</b> & SELL\n'x'", failed},
       "<tr class=f><td>" + date + "<td>3<td><td>&lt;b&gt;BUY&lt;/b&gt; &amp; SELL\n&#39;x&#39;<td>" + rule +
           "<td>failed: line 1 holds &quot;BUY&quot; or &quot;SELL&quot; but no &quot;@&quot;: &lt;B&gt;BUY&lt;/B&gt; &amp; SELL\n"},
      // a reply with two rules that held and nothing written: their lines, in order, escaped
      {{2, 17, 4, 3, "close or cancel", two_rules},
       "<tr class=n><td>" + date + "<td>4<td>3<td>close or cancel<td>Received trade close from: K (Received: t)\n"
       "Received trade delete from: &lt;K&gt; (Received: t)<td>\n"},
      // a long text is folded
      {{3, 17, 5, {}, long_text, nothing}, "<tr class=n><td>" + date + "<td>5<td><td class=l><div>" + long_text + "</div><td><td>\n"},
      // the next block begins after 200 rows
      {{200, 17, 6, {}, "", nothing},
       "</table></div>\n<div class=b><table><colgroup><col class=d><col class=i><col class=i><col class=t><col class=r><col></colgroup>\n"
       "<tr class=n><td>" + date + "<td>6<td><td><td><td>\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream page;
    write_page_row(page, c.row);
    // The row's id is streamed so a failure shows which case broke.
    EXPECT_EQ(page.str(), c.html) << c.row.id;
  }
}

TEST(ReviewPage, ThePolicyAllowsExactlyThePagesOwnStyleAndScript) {
  std::ostringstream out;
  write_page_start(out, "<result>.json");
  const HandlingOutcome nothing{true, "", ""};
  // The row text is a script element; only its escaped form may reach the page.
  write_page_row(out, {0, 17, 1, {}, "<script>alert(1)</script>", nothing});
  // Name, chat, note and error all carry markup, so each one tests escaping in the summary.
  write_page_end(out, {"<result>.json", "Replay of <result>.json:\n", "\"<chat>\"", {"a <note>"}, "<error>", 1, 0, 0});
  const std::string page = out.str();

  const std::string policy = between(page, "<meta http-equiv=\"Content-Security-Policy\" content=\"", "\">");
  EXPECT_EQ(policy, page_policy());
  EXPECT_TRUE(policy.starts_with("default-src 'none'; ")) << policy;
  const std::string style = between(page, "<style>", "</style>");
  const std::string script = between(page, "<script>", "</script>", page.find("</section>"));
  EXPECT_EQ(script, page_script());
  // The hashes come from the style and script as they stand in the page, so editing either without
  // updating page_policy fails here.
  EXPECT_NE(policy.find("style-src 'sha256-" + sha256_base64(style) + "'"), std::string::npos) << policy;
  EXPECT_NE(policy.find("script-src 'sha256-" + sha256_base64(script) + "'"), std::string::npos) << policy;
  // The policy comes before anything it rules; nothing is loaded from anywhere.
  EXPECT_LT(page.find("Content-Security-Policy"), page.find("<style>"));
  // None of these markers appears anywhere, so no attribute or style rule can load anything.
  for (const char* load : {"src=", "href=", "url(", "@import"}) EXPECT_EQ(page.find(load), std::string::npos) << load;

  // Every text from outside is escaped: the one <script> element is the page's own.
  EXPECT_EQ(count_of(page, "<script"), 1u);
  EXPECT_EQ(count_of(page, "&lt;script&gt;alert(1)&lt;/script&gt;"), 1u);
  EXPECT_EQ(count_of(page, "&lt;result&gt;.json"), 3u);  // the title, the heading, the summary
  EXPECT_NE(page.find("The replay stopped early: &lt;error&gt;"), std::string::npos);
  EXPECT_NE(page.find("<li>a &lt;note&gt;"), std::string::npos);
  EXPECT_NE(page.find("Chat: &quot;&lt;chat&gt;&quot;."), std::string::npos);
  // Every block that is opened is closed.
  EXPECT_EQ(count_of(page, "<div class=b>"), count_of(page, "</table></div>"));
}

TEST(ReviewPage, WithSeveralChannelsEachRowTellsItsSlot) {
  std::ostringstream out;
  HandlingOutcome gold{true, "/close XAUUSD,2", "", 2};
  // show_slot is set, so the id cell carries the slot beneath the id, ahead of the reply column.
  write_page_row(out, {0, 17, 5, 2, "close", gold, true});
  PageSummary summary{"x.jsonl", "Replay of x.jsonl:\n", "", {}, "", 1, 1, 0};
  // Two watched slots, one name holding markup; the summary lists both, escaped.
  summary.watched = {{1111, "Kestrave VIP", "CHANNEL_01.txt"}, {2222, "Gold <Room>", "CHANNEL_02.txt"}};
  write_page_end(out, summary);
  const std::string page = out.str();
  EXPECT_NE(page.find("<td>5<br><small>slot 2</small><td>2<td>"), std::string::npos) << page;
  EXPECT_NE(page.find("Watched channels: slot 1 &quot;Kestrave VIP&quot; (id 1111), slot 2 &quot;Gold &lt;Room&gt;&quot; (id 2222)."),
            std::string::npos);
}

TEST(ReviewPage, AnEmptyReplayGivesAPageWithoutRows) {
  std::ostringstream out;
  write_page_start(out, "stdin");
  write_page_end(out, {"stdin", "Replay of stdin:\n", "", {}, "", 0, 0, 0});
  const std::string page = out.str();
  // With no rows, no block is opened and none is closed.
  EXPECT_EQ(count_of(page, "<div class=b>"), 0u);
  EXPECT_EQ(count_of(page, "</table></div>"), 0u);
  // An empty chat string gives the sentence saying the recording names none.
  EXPECT_NE(page.find("Chat: not named by the recording."), std::string::npos);
  EXPECT_TRUE(page.ends_with("</html>\n"));
}
