#pragma once
// Limits on what a request may carry, applied before any handler runs and
// shared by every function:
//   - request bodies are parsed with a cap on keys per object, elements per
//     array, nesting depth and values in all, so a hostile body costs at most
//     a few thousand insertions before it is refused;
//   - every text and number token of a body has a length bound that is
//     checked as the token is read (`TokenScanner`, also fed by the HTTP front
//     while a body arrives), so an overlong value is refused where it passes
//     the bound, not once it has been read whole;
//   - every text has a length bound that fits its use, and no text holds NUL;
//   - numbers are read as whole numbers inside a stated range.
#include "json_out.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <span>
#include <string_view>

namespace limits {

// Characters of one text token of a body: the base64 text of a 2 MiB image
// (an upload's "image_base64", a house ad's icon), with room to spare; the
// handlers refuse a larger image themselves.
constexpr qsizetype kImageTextChars = (2 * 1024 * 1024 + 2) / 3 * 4 + 1024;
// Characters of one number token: far more than any number the program writes
// (a 64-bit integer or a double takes at most 25).
constexpr qsizetype kNumberChars = 100;

struct ParseLimits {
    int maxKeys = 256; // per object
    int maxElements = 10000; // per array
    int maxDepth = 32;
    // JSON values of the whole body, arrays and objects included. The largest
    // bodies the program sends hold a few hundred (a ready-made template with
    // its style, a house ad with a text, link and icon per language, the
    // sixteen contact settings, a code's data map); the per-key byte bounds
    // would let a structure hold tens of thousands of values, which no request
    // needs and which a body of nested arrays turns into seconds of parsing.
    int maxValues = 4096;
    // Characters of one text token (keys included) and of one number token;
    // see `TokenScanner`. The text bound is the largest any function takes
    // (the HTTP front holds each function to its own, see
    // `BackendServer::maxTextFor`).
    qsizetype maxStringChars = kImageTextChars;
    qsizetype maxNumberChars = kNumberChars;
};

// Parses a request body as JSON. A body that is not JSON or that passes a
// limit gives a discarded value; parsing stops at the first excess, and a
// token over its bound is refused before the parser reads it.
Json parseBounded(const QByteArray& bytes, const ParseLimits& parseLimits = {});

// Follows the tokens of a JSON text given in pieces of any size and tells
// when a text (a key or a value) or a number passes its bound. Characters are
// counted as the dispatcher counts them (code points of UTF-8), an escape
// sequence as one (a surrogate pair written as two escapes as two). It does
// not check the grammar: the parser does.
class TokenScanner {
public:
    TokenScanner(qsizetype maxStringChars, qsizetype maxNumberChars);
    // Takes the next bytes; false once a token has passed its bound (and
    // from then on).
    bool feed(const char* data, qsizetype size);
    bool passed() const { return m_passed; }

private:
    enum class State : quint8 {
        Between, // outside any text or number
        Text,
        Escape, // after a backslash in a text
        Hex, // inside the four hex digits of a Unicode escape
        Number
    };
    qsizetype m_maxString;
    qsizetype m_maxNumber;
    qsizetype m_run = 0; // characters of the current token
    int m_hexLeft = 0;
    State m_state = State::Between;
    bool m_passed = false;
};

// Reads the members that lead a JSON object, given in pieces of any size: the
// top-level members whose values are short texts, numbers, booleans or null,
// up to the first member with any other value (an object, an array, a longer
// text) or the end of the object. Every function call puts its credential
// keys ("action", "org_code", "device_code", "session_token", "code") first,
// so the caller of a large body is known from its lead before the rest of the
// body is read.
class BodyLead {
public:
    enum class State : quint8 {
        Reading, // the lead goes on
        Complete, // the lead ended: `members()` holds it
        Malformed, // not a JSON object, or a lead key or value that does not parse
    };
    // Texts of at most `maxValueChars` characters, and as many bytes as sent,
    // belong to the lead, and at most `maxMembers` members.
    explicit BodyLead(qsizetype maxValueChars = kLeadValueChars, int maxMembers = kLeadMembers);
    // Takes the next bytes of the body; what follows the lead's end is not
    // looked at.
    State feed(const char* data, qsizetype size);
    State state() const { return m_state; }
    // The lead's members in the order they came (an object).
    const Json& members() const { return m_members; }
    // Once the lead has ended before a member's value (a longer text, an
    // object or an array): that member's key, and where its value starts in
    // the body (a text: past its opening quote). Empty when the lead ended
    // with the body.
    const std::string& payloadKey() const { return m_payloadKey; }
    qsizetype payloadStart() const { return m_payloadStart; }

    static constexpr qsizetype kLeadValueChars = 1000;
    static constexpr int kLeadMembers = 32;

private:
    enum class Step : quint8 {
        Open, // before "{"
        KeyOrClose, // after "{"
        Key, // before a key's quote, after ","
        KeyText,
        Colon,
        Value,
        ValueText,
        Scalar,
        CommaOrClose,
    };
    // Ends the lead (Complete) or refuses it (Malformed).
    State finish(State state);
    bool takeKey();
    bool takeValue(const QByteArray& token);

    qsizetype m_maxValue;
    int m_maxMembers;
    Step m_step = Step::Open;
    State m_state = State::Reading;
    bool m_escape = false;
    QByteArray m_token; // the key or value being read, as sent
    std::string m_key;
    Json m_members = Json::object();
    qsizetype m_offset = 0; // body bytes fed so far
    qsizetype m_valueStart = 0; // where the value being read starts
    std::string m_payloadKey;
    qsizetype m_payloadStart = 0;
};

// Lengths of texts, in characters (code points).
constexpr qsizetype kCodeChars = 64; // codes, tokens, ids and words of a fixed vocabulary
constexpr qsizetype kNameChars = 200; // names, labels, addresses
constexpr qsizetype kNoteChars = 1000; // reasons and notes; unlisted keys
constexpr qsizetype kLongChars = 8000; // long texts (all languages together), contact-settings texts
// Passwords are hashed, never stored; every password key has this bound, so a
// password the console sets can be signed in with.
constexpr qsizetype kPasswordChars = 1000;
// A ready-made template's name holds a JSON object of per-language names.
constexpr qsizetype kTemplateNameChars = 1000;
// Bytes of the JSON text of a structured value ("template", "content").
constexpr qsizetype kStructureBytes = 64 * 1024;

// A key with its own bound.
struct KeyBound {
    std::string_view key;
    qsizetype bound;
};

// The bound, in characters, of a top-level text key of a request (a name or
// label 200, a code 64, a note 1,000, a long text 8,000, a password 1,000);
// unlisted keys 1,000, "image_base64" none (its size is held by the body cap
// and the image checks). `own` lists an action's bounds that differ from the
// shared table (a template's "name").
qsizetype textBound(std::string_view key, std::span<const KeyBound> own = {});
// The bound, in bytes of its JSON text, of an object or array key ("data"
// 8,000, "template" and "content" 64 KiB); texts inside such values are held
// to 8,000 characters unless the key holds images ("icons").
qsizetype structureBound(std::string_view key);

// True when every text of the body (keys included) is within its bound and
// holds no NUL character.
bool textsWithinBounds(const Json& body, std::span<const KeyBound> own = {});

// True when `text` has at most `bound` characters and no NUL.
bool textWithin(const QString& text, qsizetype bound);
// True when every text inside `value` (object keys included) has at most
// `bound` characters and no NUL; a negative bound checks for NUL only.
bool nestedTextsWithin(const Json& value, qsizetype bound);

// Characters of UTF-8 text (code points).
qsizetype characters(const std::string& utf8Text);

// A whole number within [min, max]: a JSON integer, or a number without a
// fraction; nothing for anything else (text, fractions, out of range).
std::optional<qint64> wholeIn(const Json& value, qint64 min, qint64 max);
// The same for a key of an object; nothing when the key is missing or null.
std::optional<qint64> wholeIn(const Json& object, const char* key, qint64 min, qint64 max);
// An id sent as a string of digits or an integer, within qint64; nothing else.
std::optional<qint64> idOf(const Json& value);

// Bounds the product needs.
constexpr qint64 kMaxScans = 100'000'000; // scan limits and scan credits of one operation
constexpr qint64 kMaxQr = 1'000'000; // QR credits of one operation
constexpr qint64 kMaxPage = 1000; // "limit" of a list
constexpr qint64 kMaxOffset = 10'000'000; // "offset" of a list
constexpr qint64 kMaxSortOrder = 1'000'000'000; // "sort_order" of ads and templates, either sign

} // namespace limits
