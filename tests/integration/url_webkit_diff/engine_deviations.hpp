// How a reading of the engine relates to ours, and the known ways in which
// this engine version departs from the URL Standard.
#pragma once

#include <string>

#include "engine_url_reader.hpp"
#include "our_reading.hpp"

namespace url_diff {

enum class Outcome {
    agree,
    href_differs,    // same host, other href
    host_differs,    // both parse, hosts differ
    engine_refuses,  // we parse, the engine does not
    we_refuse,       // the engine parses, we do not: host checks refuse
};
inline constexpr int kOutcomeCount = 5;

Outcome compare(const OurReading& ours, const EngineReading& engine);
const char* outcome_name(Outcome outcome);

// Each is recognised by a rule over the two readings, not by a list of
// inputs, so that any other kind of disagreement still shows.
enum class Deviation {
    none,
    // The Standard (since mid-2026) only lower-cases an all-ASCII domain;
    // the engine still runs UTS #46 on its "xn--" labels and refuses those
    // that are not valid Punycode of a valid label.
    ascii_ace_label_refused,
    // "[::1:]": the engine takes a trailing ':' after a compressed IPv6
    // address; the Standard refuses it, and so do we.
    ipv6_trailing_colon_accepted,
    // "file://C:?x": a '/' after a drive letter that stood in the host
    // position, when a query or fragment follows.
    file_drive_letter_slash,
    // "file://h/C|/x": with a host, the engine keeps the '|' of a drive letter.
    file_drive_letter_pipe_kept,
    // "sc://u@h?x": after an '@' in the authority, the engine gives a
    // non-special URL the path "/" where the Standard leaves it empty.
    non_special_empty_path_slash,
    // "sc:/a/..\\b": in a non-special path the engine reads a '\' after a dot
    // segment as a separator.
    non_special_backslash_after_dots,
};
inline constexpr int kDeviationCount = 7;

Deviation known_deviation(const std::string& input, Outcome outcome, const OurReading& ours,
                          const EngineReading& engine);
const char* deviation_name(Deviation deviation);

}  // namespace url_diff
