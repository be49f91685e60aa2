// The fixed order in which the reader rules are evaluated.
#pragma once

#include <span>

#include "signals/reader_rule.h"

/// Position 1: the one rule for a new post (or a reply whose post could not be fetched).
const ReaderRule& post_rule();

/// Positions 2 to 7, every one evaluated on a reply, in this order; the last that holds decides.
std::span<const ReaderRule* const> reply_rules();
