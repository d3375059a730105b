// The server's reading of a request body: the token scanner and the lead
// reader (each fed whole and in pieces), the bounded parse, and the value
// bounds the handlers check.
// The first byte picks the limits: the server's own, or small ones drawn
// from the next bytes, so that every bound is reached.

#include "fuzz_support.h"
#include "request_limits.h"

#include <algorithm>
#include <map>

namespace {

struct Seen {
    int values = 0;
    int depth = 0; // containers nested
    bool fits = true;
};

// Walks a parsed value and checks it against the limits it was parsed with.
void walk(const Json& value, const limits::ParseLimits& bounds, int depth, Seen& seen)
{
    ++seen.values;
    if (value.is_string()) {
        seen.fits &= limits::characters(value.get_ref<const std::string&>()) <= bounds.maxStringChars;
        return;
    }
    if (!value.is_structured())
        return;
    seen.depth = std::max(seen.depth, depth + 1);
    if (value.is_object()) {
        seen.fits &= int(value.size()) <= bounds.maxKeys;
        for (const auto& [key, item] : value.items()) {
            seen.fits &= limits::characters(key) <= bounds.maxStringChars;
            walk(item, bounds, depth + 1, seen);
        }
    } else {
        seen.fits &= int(value.size()) <= bounds.maxElements;
        for (const Json& item : value)
            walk(item, bounds, depth + 1, seen);
    }
}

// The lead of a large body (its leading members), fed whole and in pieces.
void checkLead(const QByteArray& body, qsizetype maxValueChars, int maxMembers)
{
    limits::BodyLead whole(maxValueChars, maxMembers);
    const limits::BodyLead::State state = whole.feed(body.constData(), body.size());
    FUZZ_CHECK(state == whole.state());
    limits::BodyLead pieces(maxValueChars, maxMembers);
    for (qsizetype at = 0, step = 3; at < body.size(); at += step, step = step % 5 + 1)
        pieces.feed(body.constData() + at, std::min(step, body.size() - at));
    FUZZ_CHECK(pieces.state() == state && pieces.members() == whole.members());

    const Json& lead = whole.members();
    FUZZ_CHECK(lead.is_object() && int(lead.size()) <= maxMembers);
    for (const auto& [key, value] : lead.items()) {
        FUZZ_CHECK(!value.is_structured());
        FUZZ_CHECK(!value.is_string() || limits::characters(value.get_ref<const std::string&>()) <= maxValueChars);
    }
    if (state != limits::BodyLead::State::Complete)
        return;
    // A body that parses: its first members are the lead's, each with the
    // lead's value unless the key comes again later.
    std::map<std::string, int> seen;
    int depth = 0;
    Json::parser_callback_t count = [&](int, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start)
            ++depth;
        else if (event == Json::parse_event_t::object_end || event == Json::parse_event_t::array_end)
            --depth;
        else if (event == Json::parse_event_t::key && depth == 1)
            ++seen[parsed.get<std::string>()];
        return true;
    };
    const Json plain = Json::parse(body.constData(), body.constData() + body.size(), count, false);
    if (!plain.is_object())
        return;
    auto member = plain.items().begin();
    for (const auto& [key, value] : lead.items()) {
        FUZZ_CHECK(member != plain.items().end() && member.key() == key);
        FUZZ_CHECK(seen[key] > 1 || member.value() == value);
        ++member;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    limits::ParseLimits bounds;
    if (data[0] & 1) {
        bounds.maxStringChars = 1 + data[1] % 40;
        bounds.maxNumberChars = 1 + data[2] % 30;
        bounds.maxDepth = 1 + data[3] % 8;
        bounds.maxKeys = 1 + data[1] % 9;
        bounds.maxElements = 1 + data[2] % 9;
        bounds.maxValues = 1 + data[3] % 64;
    }
    const QByteArray body = fuzzBytes(data + 4, size - 4);

    // The front feeds the scanner the pieces that arrive, of any size.
    limits::TokenScanner whole(bounds.maxStringChars, bounds.maxNumberChars);
    const bool wholePasses = whole.feed(body.constData(), body.size());
    limits::TokenScanner pieces(bounds.maxStringChars, bounds.maxNumberChars);
    bool piecesPass = true;
    for (qsizetype at = 0, step = 1; at < body.size(); at += step, step = step % 7 + 1)
        piecesPass = pieces.feed(body.constData() + at, std::min(step, body.size() - at));
    FUZZ_CHECK(wholePasses == piecesPass && pieces.passed() == !piecesPass);
    if (data[0] & 1)
        checkLead(body, 1 + data[1] % 50, 1 + data[2] % 8);
    else
        checkLead(body, limits::BodyLead::kLeadValueChars, limits::BodyLead::kLeadMembers);

    const Json parsed = limits::parseBounded(body, bounds);
    if (parsed.is_discarded())
        return 0;
    FUZZ_CHECK(wholePasses);
    Seen seen;
    walk(parsed, bounds, 0, seen);
    FUZZ_CHECK(seen.fits && seen.values <= bounds.maxValues && seen.depth <= bounds.maxDepth);

    // The bounds the handlers check.
    const bool within = limits::textsWithinBounds(parsed);
    if (within && parsed.is_object()) {
        for (const auto& [key, value] : parsed.items()) {
            FUZZ_CHECK(limits::characters(key) <= limits::kCodeChars);
            const qsizetype bound = limits::textBound(key);
            if (value.is_string() && bound >= 0)
                FUZZ_CHECK(limits::characters(value.get_ref<const std::string&>()) <= bound);
        }
    }
    const qint64 low = -qint64(data[1]) * 1000;
    const qint64 high = qint64(data[2]) * 1000;
    const auto check = [&](const Json& value) {
        if (const std::optional<qint64> n = limits::wholeIn(value, low, high)) {
            FUZZ_CHECK(*n >= low && *n <= high);
            FUZZ_CHECK(value.is_number() && double(*n) == value.get<double>());
        }
        (void)limits::idOf(value);
        (void)limits::nestedTextsWithin(value, data[3]);
    };
    check(parsed);
    if (parsed.is_structured()) {
        for (const Json& item : parsed)
            check(item);
    }
    return 0;
}
