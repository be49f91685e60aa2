#include "intake/rule_order.h"

#include "signals/management.h"
#include "signals/open.h"
#include "signals/update.h"

namespace {

const ReaderRule* const rules_for_replies[] = {
    &close_rule,          // 2 close
    &half_close_rule,     // 3 half close
    &half_close_be_rule,  // 3 half close and break-even
    &partial_close_rule,  // 4 partial close
    &partial_close_be_rule,  // 4 partial close and break-even
    &update_rule,         // 5 stop-loss / take-profit update
    &breakeven_rule,      // 6 break-even
    &delete_rule,         // 7 delete
};

}  // namespace

const ReaderRule& post_rule() { return open_rule; }

std::span<const ReaderRule* const> reply_rules() { return rules_for_replies; }
