/*
 * Checks JSON request bodies against size limits before and after parsing. TokenScanner makes a
 * cheap byte pass that stops at the first overlong text or number. parseBounded then parses with a
 * callback that counts values, depth, keys and array elements. textsWithinBounds bounds each
 * top-level member by key, taking string values from per-key tables and nested values from their
 * dumped size. BodyLead reads the leading scalar members of an object from a stream in chunks, and
 * ends where the first nested or long value (the payload) starts. characters, wholeIn and idOf are
 * the shared helpers for character counts and bounded integers.
 */
#include "request_limits.h"

#include <cmath>
#include <limits>
#include <vector>

namespace limits {

namespace {

// Thrown from the parser's callback to stop at the first excess.
struct LimitPassed { };

// One open object or array on parseBounded's stack; count holds array elements for an array and
// keys for an object.
struct Frame {
    bool array = false;
    int count = 0;
};

constexpr qsizetype kCode = kCodeChars;
constexpr qsizetype kName = kNameChars;
constexpr qsizetype kNote = kNoteChars;
constexpr qsizetype kLong = kLongChars;
// The bound for a string whose key neither the caller's table nor kTextBounds names.
constexpr qsizetype kDefault = kNoteChars;
constexpr qsizetype kStructure = kStructureBytes;

// Character bounds for top-level string values, searched by textBound after the caller's own
// table, so a key listed in both takes the caller's bound.
constexpr KeyBound kTextBounds[] = {
    // codes, tokens and words of a fixed vocabulary
    {"action", kCode},
    {"org_code", kCode},
    {"device_code", kCode},
    {"target_device_code", kCode},
    {"target_member_id", kCode},
    {"target_account_code", kCode},
    {"confirm_code", kCode},
    {"code", kCode},
    {"full_code", kCode},
    {"slot_id", kCode},
    {"session_token", kCode},
    {"upload_token", kCode},
    {"token", kCode},
    {"otp", kCode},
    {"fingerprint", kCode},
    {"method", kCode},
    {"platform", kCode},
    {"source", kCode},
    {"lang", kCode},
    {"data_type", kCode},
    {"visibility", kCode},
    {"filter", kCode},
    {"type_filter", kCode},
    {"status_filter", kCode},
    {"balance_kind", kCode},
    {"role", kCode},
    {"key", kCode},
    {"expires_at", kCode},
    {"id", kCode},
    {"request_id", kCode},
    {"notification_id", kCode},
    {"phone", kCode},
    {"contact_phone", kCode},
    {"builtin_icon", kCode},
    // names, labels, addresses, passwords ("identifier" is a name in "create_org")
    {"identifier", kName},
    {"name", kName},
    {"label", kName},
    {"device_name", kName},
    {"slot_name", kName},
    {"member_name", kName},
    {"filename", kName},
    {"search", kName},
    {"email", kName},
    {"contact_email", kName},
    {"password", kPasswordChars},
    {"current_password", kPasswordChars},
    {"new_password", kPasswordChars},
    {"image_url", kNote},
    // reasons and notes
    {"reason", kNote},
    {"notes", kNote},
    {"rejection_reason", kNote},
    // long texts (all languages together) and the contact-settings texts
    {"whatsapp_number", kLong},
    {"contact_message", kLong},
    {"whatsapp_numbers", kLong},
    {"email_address", kLong},
    {"email_subject", kLong},
    {"email_body", kLong},
    {"recovery_wa_numbers", kLong},
    {"recovery_wa_message", kLong},
    {"recovery_email_address", kLong},
    {"recovery_email_subject", kLong},
    {"recovery_email_body", kLong},
    {"value", kLong},
};

// Byte bounds on the compact dump of a nested value, by key; any other key gets kStructure.
constexpr KeyBound kStructureBounds[] = {
    {"data", kLong},
    {"template", kStructure},
    {"content", kStructure},
    {"permissions", 1024},
};

bool hasNul(const std::string& text) { return text.find('\0') != std::string::npos; }

} // namespace

// Walks the value recursively and checks object keys as well as strings; a negative bound checks
// only for NUL. Numbers, booleans and null always pass.
bool nestedTextsWithin(const Json& value, qsizetype bound)
{
    if (value.is_string()) {
        const std::string& s = value.get_ref<const std::string&>();
        return !hasNul(s) && (bound < 0 || characters(s) <= bound);
    }
    if (value.is_object()) {
        for (const auto& [key, item] : value.items()) {
            if (hasNul(key) || (bound >= 0 && characters(key) > bound) || !nestedTextsWithin(item, bound))
                return false;
        }
        return true;
    }
    if (value.is_array()) {
        for (const Json& item : value) {
            if (!nestedTextsWithin(item, bound))
                return false;
        }
    }
    return true;
}

// Counts UTF-16 units but skips low surrogates, so a surrogate pair counts once: "a😀" is three
// units and counts 2. Any NUL character fails at once.
bool textWithin(const QString& text, qsizetype bound)
{
    qsizetype count = 0;
    for (const QChar ch : text) {
        if (ch.isNull())
            return false;
        if (!ch.isLowSurrogate())
            ++count;
    }
    return count <= bound;
}

TokenScanner::TokenScanner(qsizetype maxStringChars, qsizetype maxNumberChars)
    : m_maxString(maxStringChars)
    , m_maxNumber(maxNumberChars)
{
}

// The state (m_state, m_run, m_hexLeft) survives between calls, so a body can be fed in chunks and
// a token may span two of them. Once a limit is passed, every later call returns false.
bool TokenScanner::feed(const char* data, qsizetype size)
{
    const auto numberChar = [](char c) {
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
    };
    qsizetype i = 0;
    while (i < size && !m_passed) {
        switch (m_state) {
        case State::Between:
            // Structure and white space: a text or a number starts here.
            for (; i < size; ++i) {
                const char c = data[i];
                if (c == '"') {
                    m_state = State::Text;
                    m_run = 0;
                    ++i;
                    break;
                }
                // A number's first character is not consumed, so the Number state counts it. The
                // letters of true, false and null start nothing and are skipped.
                if (c == '-' || (c >= '0' && c <= '9')) {
                    m_state = State::Number;
                    m_run = 0;
                    break;
                }
            }
            break;
        case State::Text:
            // The bulk of a body: plain characters up to a quote or a backslash.
            for (; i < size; ++i) {
                const char c = data[i];
                if (c == '"') {
                    m_state = State::Between;
                    ++i;
                    break;
                }
                if (c == '\\') {
                    m_state = State::Escape;
                    ++i;
                    break;
                }
                // Only bytes that are not UTF-8 continuation bytes count, so "é" (two bytes) adds
                // 1 to the run.
                if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++m_run > m_maxString) {
                    m_passed = true;
                    break;
                }
            }
            break;
        case State::Escape:
            m_state = data[i] == 'u' ? State::Hex : State::Text;
            m_hexLeft = 4;
            ++i;
            if (++m_run > m_maxString)
                m_passed = true;
            break;
        case State::Hex:
            if (--m_hexLeft == 0)
                m_state = State::Text;
            ++i;
            break;
        // The first byte that cannot belong to a number ends the run without being consumed, and
        // Between then reads it.
        case State::Number:
            for (; i < size; ++i) {
                if (!numberChar(data[i])) {
                    m_state = State::Between;
                    break;
                }
                if (++m_run > m_maxNumber) {
                    m_passed = true;
                    break;
                }
            }
            break;
        }
    }
    return !m_passed;
}

BodyLead::BodyLead(qsizetype maxValueChars, int maxMembers)
    : m_maxValue(maxValueChars)
    , m_maxMembers(maxMembers)
{
}

// Ends reading for good with the given state and drops any half-read token.
BodyLead::State BodyLead::finish(State state)
{
    m_state = state;
    m_token.clear();
    return state;
}

// Wraps the raw bytes in quotes and parses them, so escapes are decoded before the kCodeChars
// check. A token that does not decode as a string fails.
bool BodyLead::takeKey()
{
    const Json key = Json::parse("\"" + m_token.toStdString() + "\"", nullptr, false);
    if (!key.is_string() || characters(key.get_ref<const std::string&>()) > kCodeChars)
        return false;
    m_key = key.get<std::string>();
    return true;
}

// A non-text value such as true, null or 12.5 is parsed whole. A token like "tru" fails. A
// repeated key overwrites the earlier member.
bool BodyLead::takeValue(const QByteArray& token)
{
    const Json value = Json::parse(token.toStdString(), nullptr, false);
    if (value.is_discarded() || value.is_object() || value.is_array())
        return false;
    m_members[m_key] = value;
    return true;
}

// Reads one byte at a time and can resume on the next chunk. m_offset makes positions absolute
// across chunks, and the result stays Reading until a terminal state is reached.
BodyLead::State BodyLead::feed(const char* data, qsizetype size)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    // Bytes a key of the lead may take as sent (each character as a six-byte
    // escape at most), and a value: a longer one is the body's payload, which
    // may not be ended for a long time.
    const qsizetype maxKeyBytes = kCodeChars * 6;
    const qsizetype maxValueBytes = m_maxValue;
    // The lead ends before the value that starts at `start`: the payload.
    const auto payload = [this](qsizetype start) {
        m_payloadKey = m_key;
        m_payloadStart = start;
        return finish(State::Complete);
    };
    for (qsizetype i = 0; i < size && m_state == State::Reading; ++i) {
        const char c = data[i];
        const qsizetype at = m_offset + i;
        switch (m_step) {
        case Step::Open:
            if (blank(c))
                break;
            if (c != '{')
                return finish(State::Malformed);
            m_step = Step::KeyOrClose;
            break;
        case Step::KeyOrClose:
        case Step::Key:
            if (blank(c))
                break;
            // '}' closes the object only straight after '{' or after a value. After a comma the
            // Key step rejects it, so a trailing comma is malformed.
            if (c == '}' && m_step == Step::KeyOrClose)
                return finish(State::Complete);
            if (c != '"')
                return finish(State::Malformed);
            // Once the member cap is reached, the lead completes at the next key without reading
            // it, and no payload is recorded.
            if (int(m_members.size()) >= m_maxMembers)
                return finish(State::Complete);
            m_step = Step::KeyText;
            m_escape = false;
            m_token.clear();
            break;
        case Step::KeyText:
        case Step::ValueText:
            // m_escape is set only by an unescaped backslash. In "\\" the second backslash clears
            // it, so the quote that follows ends the token, while in \" it does not.
            if (!m_escape && c == '"') {
                if (m_step == Step::KeyText) {
                    if (!takeKey())
                        return finish(State::Malformed);
                    m_step = Step::Colon;
                } else {
                    const Json text = Json::parse("\"" + m_token.toStdString() + "\"", nullptr, false);
                    if (!text.is_string())
                        return finish(State::Malformed);
                    // A long text is the body's payload: the lead ends before it.
                    if (characters(text.get_ref<const std::string&>()) > m_maxValue)
                        return payload(m_valueStart);
                    m_members[m_key] = text;
                    m_step = Step::CommaOrClose;
                }
                m_token.clear();
                break;
            }
            m_escape = !m_escape && c == '\\';
            m_token += c;
            if (m_step == Step::KeyText && m_token.size() > maxKeyBytes)
                return finish(State::Malformed);
            // The check is on raw bytes. A value whose escapes push it past m_maxValue bytes
            // becomes the payload even if its decoded text would fit.
            if (m_step == Step::ValueText && m_token.size() > maxValueBytes)
                return payload(m_valueStart);
            break;
        case Step::Colon:
            if (blank(c))
                break;
            if (c != ':')
                return finish(State::Malformed);
            m_step = Step::Value;
            break;
        case Step::Value:
            if (blank(c))
                break;
            // For a nested payload, the start is the offset of the bracket itself.
            if (c == '{' || c == '[')
                return payload(at);
            if (c == '"') {
                m_valueStart = at + 1;
                m_step = Step::ValueText;
                m_escape = false;
                m_token.clear();
                break;
            }
            m_step = Step::Scalar;
            m_token = QByteArray(1, c);
            break;
        case Step::Scalar:
            // The terminator is not part of the token. After a blank, the next step expects a
            // comma or '}'.
            if (blank(c) || c == ',' || c == '}') {
                if (!takeValue(m_token))
                    return finish(State::Malformed);
                m_token.clear();
                if (c == '}')
                    return finish(State::Complete);
                m_step = c == ',' ? Step::Key : Step::CommaOrClose;
                break;
            }
            m_token += c;
            // A scalar longer than kNumberChars bytes is rejected, not taken as payload.
            if (m_token.size() > kNumberChars)
                return finish(State::Malformed);
            break;
        case Step::CommaOrClose:
            if (blank(c))
                break;
            if (c == '}')
                return finish(State::Complete);
            if (c != ',')
                return finish(State::Malformed);
            m_step = Step::Key;
            break;
        }
    }
    // The offset advances by the whole chunk even when reading stopped inside it; it matters only
    // while still Reading.
    m_offset += size;
    return m_state;
}

Json parseBounded(const QByteArray& bytes, const ParseLimits& parseLimits)
{
    // Texts and numbers first: the parser reads a token whole before it
    // reports it, so an overlong one would cost its whole length.
    TokenScanner tokens(parseLimits.maxStringChars, parseLimits.maxNumberChars);
    // A discarded value is the failure signal here and for syntax errors, since parse is called
    // without exceptions.
    if (!tokens.feed(bytes.constData(), bytes.size()))
        return Json(Json::value_t::discarded);
    std::vector<Frame> stack;
    int values = 0;
    // Every value, containers included, counts toward maxValues. Inside an array it also counts
    // toward that array's elements, while object members are counted by their key events instead.
    const auto countElement = [&] {
        if (++values > parseLimits.maxValues)
            throw LimitPassed{};
        if (!stack.empty() && stack.back().array && ++stack.back().count > parseLimits.maxElements)
            throw LimitPassed{};
    };
    Json::parser_callback_t callback = [&](int, Json::parse_event_t event, Json&) {
        switch (event) {
        case Json::parse_event_t::object_start:
        case Json::parse_event_t::array_start:
            countElement();
            // Depth is checked before the push, so with maxDepth 1 "[1]" parses but "[[1]]" stops
            // at the second '['.
            if (int(stack.size()) >= parseLimits.maxDepth)
                throw LimitPassed{};
            stack.push_back({event == Json::parse_event_t::array_start, 0});
            break;
        case Json::parse_event_t::object_end:
        case Json::parse_event_t::array_end:
            if (!stack.empty())
                stack.pop_back();
            break;
        case Json::parse_event_t::key:
            if (!stack.empty() && ++stack.back().count > parseLimits.maxKeys)
                throw LimitPassed{};
            break;
        case Json::parse_event_t::value:
            countElement();
            break;
        }
        return true;
    };
    // A LimitPassed thrown from the callback leaves the parser early and is turned into a
    // discarded value here.
    try {
        return Json::parse(bytes.constData(), bytes.constData() + bytes.size(), callback, false);
    } catch (const LimitPassed&) {
        return Json(Json::value_t::discarded);
    }
}

// -1 means no length bound; only NULs are then checked. Example: "name" gives kName unless `own`
// lists it, and an unlisted key gives kDefault.
qsizetype textBound(std::string_view key, std::span<const KeyBound> own)
{
    if (key == "image_base64")
        return -1;
    for (const KeyBound& row : own) {
        if (row.key == key)
            return row.bound;
    }
    for (const KeyBound& row : kTextBounds) {
        if (row.key == key)
            return row.bound;
    }
    return kDefault;
}

qsizetype structureBound(std::string_view key)
{
    for (const KeyBound& row : kStructureBounds) {
        if (row.key == key)
            return row.bound;
    }
    return kStructure;
}

// A body that is not an object passes here. Only top-level members are bounded by key, with their
// keys held to kCode characters. Numbers and booleans are not checked.
bool textsWithinBounds(const Json& body, std::span<const KeyBound> own)
{
    if (!body.is_object())
        return true;
    for (const auto& [key, value] : body.items()) {
        if (hasNul(key) || characters(key) > kCode)
            return false;
        if (value.is_string()) {
            const qsizetype bound = textBound(key, own);
            const std::string& s = value.get_ref<const std::string&>();
            if (hasNul(s) || (bound >= 0 && characters(s) > bound))
                return false;
        } else if (value.is_object() || value.is_array()) {
            // Image maps hold base64 texts of any size the body cap allows.
            if (key == "icons") {
                // Texts at any depth under "icons" are checked for NUL only.
                if (!nestedTextsWithin(value, -1))
                    return false;
                continue;
            }
            // The compact dump uses the replace handler, so invalid UTF-8 does not throw. Example:
            // a "permissions" value that dumps to more than 1024 bytes fails. Texts inside
            // "template" are then limited only by the dump bound.
            if (qsizetype(value.dump(-1, ' ', false, Json::error_handler_t::replace).size()) > structureBound(key))
                return false;
            if (!nestedTextsWithin(value, key == "template" ? -1 : kLong))
                return false;
        }
    }
    return true;
}

// For valid UTF-8 this is the number of code points: "日本" is six bytes and counts 2.
qsizetype characters(const std::string& utf8Text)
{
    qsizetype count = 0;
    for (const char c : utf8Text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    }
    return count;
}

std::optional<qint64> wholeIn(const Json& value, qint64 min, qint64 max)
{
    qint64 number = 0;
    // An unsigned value above qint64's maximum is rejected before the cast.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        number = qint64(u);
    } else if (value.is_number_integer()) {
        number = value.get<qint64>();
    } else if (value.is_number_float()) {
        // Example: 3.0 reads as 3, while 3.5 or an infinity gives nullopt.
        const double d = value.get<double>();
        // Compared as doubles first: a cast of a value outside qint64 is undefined.
        if (!std::isfinite(d) || d != std::trunc(d) || d < double(min) || d > double(max))
            return std::nullopt;
        number = qint64(d);
    } else {
        return std::nullopt;
    }
    if (number < min || number > max)
        return std::nullopt;
    return number;
}

std::optional<qint64> wholeIn(const Json& object, const char* key, qint64 min, qint64 max)
{
    const auto it = object.find(key);
    // An absent key and a null value both give nullopt, the same as a value out of range.
    if (it == object.end() || it->is_null())
        return std::nullopt;
    return wholeIn(*it, min, max);
}

std::optional<qint64> idOf(const Json& value)
{
    // Any integer in qint64 range is an id. A float such as 42.0 is not an integer and falls
    // through to the string check, which rejects it.
    if (value.is_number_integer())
        return wholeIn(value, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
    if (!value.is_string())
        return std::nullopt;
    bool ok = false;
    // "42" reads as 42, and "4.2" fails the conversion and gives nullopt.
    const qint64 id = qstr(value.get<std::string>()).toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

} // namespace limits
