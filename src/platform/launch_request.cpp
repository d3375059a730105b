/*
 * Turns a command line into one launch request, which is both a route name and a channel call. It
 * also encodes and decodes the framed JSON messages that carry such a call. Parsing first strips
 * the toolkit's own options, then reads the program's options with QCommandLineParser and allows
 * at most one request. Reset codes pass the same check whether they come from the command line or
 * from a decoded message. A message is a big-endian 32-bit body length in a header of
 * kHeaderBytes, followed by a compact JSON object with the optional members "method" and
 * "argument".
 */
#include "platform/launch_request.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>
#include <algorithm>

#include "core/json.h"

namespace {
const QString kResetRoutePrefix = QStringLiteral("reset:");
const QString kResetLinkPrefix = QStringLiteral("lumora://reset/");

QString launchErrorLine(const QString& text) { return QStringLiteral("lumora: ") + text; }

// The toolkit's own options: it takes them from the command line itself when it
// starts (with one dash or two), so they are not the program's to read.
const QStringList kToolkitValueOptions = {
    QStringLiteral("platform"),     QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
    QStringLiteral("plugin"),       QStringLiteral("qwindowgeometry"),    QStringLiteral("geometry"),
    QStringLiteral("qwindowtitle"), QStringLiteral("title"),              QStringLiteral("qwindowicon"),
    QStringLiteral("icon"),         QStringLiteral("session"),            QStringLiteral("style"),
    QStringLiteral("stylesheet"),   QStringLiteral("display"),            QStringLiteral("name"),
    QStringLiteral("visual"),
};
const QStringList kToolkitFlagOptions = {
    QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("nograb"),
    QStringLiteral("dograb"),  QStringLiteral("sync"),        QStringLiteral("testability"),
};
// These carry their value in the same argument after '=', as in -style=fusion, so they are matched
// by prefix.
const QStringList kToolkitJoinedOptions = {QStringLiteral("style="), QStringLiteral("stylesheet="),
                                           QStringLiteral("qmljsdebugger=")};

// The name of a toolkit option as written ("-platform", "--platform"), without its dashes; empty for any other text.
QString toolkitOptionName(const QString& argument)
{
    // "--platform" and "-platform" both give "platform". A word without a leading dash gives
    // empty, so it is never taken for an option.
    if (!argument.startsWith(QLatin1Char('-')))
        return QString();
    return argument.startsWith(QLatin1String("--")) ? argument.mid(2) : argument.mid(1);
}

// Whether the text is written as a reset link at all (its code still unchecked).
std::optional<QString> resetLinkCode(const QString& link)
{
    const QString text = link.trimmed();
    if (text.startsWith(kResetRoutePrefix))
        return text.mid(kResetRoutePrefix.size());
    // The scheme and the host of a link are not case-sensitive.
    if (text.left(kResetLinkPrefix.size()).compare(kResetLinkPrefix, Qt::CaseInsensitive) == 0) {
        QString code = text.mid(kResetLinkPrefix.size());
        // Browsers and mail programs may add a slash after the path.
        if (code.endsWith(QLatin1Char('/')))
            code.chop(1);
        return code;
    }
    return std::nullopt;
}
} // namespace

QString LaunchRequest::initialRoute() const
{
    // Each kind has its route. A password reset embeds its code after "reset:", so the code
    // "ab-12" gives "reset:ab-12".
    switch (kind) {
    case Kind::none:
        return QString();
    case Kind::reader:
        return QStringLiteral("qr_reader");
    case Kind::gallery:
        return quick ? QStringLiteral("qr_gallery_quick") : QStringLiteral("qr_gallery");
    case Kind::camera:
        return quick ? QStringLiteral("qr_camera_quick") : QStringLiteral("qr_camera");
    case Kind::shortcutSettings:
        return QStringLiteral("shortcut_settings");
    case Kind::screenScan:
        return QStringLiteral("screen_scan");
    case Kind::devEntry:
        return QStringLiteral("dev_entry");
    case Kind::passwordReset:
        return kResetRoutePrefix + resetCode;
    }
    // This is reached only by a value outside the enumerators.
    return QString();
}

LaunchCall LaunchRequest::call() const
{
    // gallery and camera carry the quick flag as a bool, and a reset carries its code as text.
    // Every other kind carries no argument, which are the shapes decode accepts.
    switch (kind) {
    case Kind::none:
        return {};
    case Kind::reader:
        return {QStringLiteral("openReader"), QVariant()};
    case Kind::gallery:
        return {QStringLiteral("openGallery"), QVariant(quick)};
    case Kind::camera:
        return {QStringLiteral("openCamera"), QVariant(quick)};
    case Kind::shortcutSettings:
        return {QStringLiteral("openShortcutSettings"), QVariant()};
    case Kind::screenScan:
        return {QStringLiteral("screenScanResult"), QVariant()};
    case Kind::devEntry:
        return {QStringLiteral("openDevEntry"), QVariant()};
    case Kind::passwordReset:
        return {QStringLiteral("openPasswordReset"), QVariant(resetCode)};
    }
    return {};
}

std::optional<QString> LaunchArgumentParser::checkedResetCode(const QString& code)
{
    // The code is trimmed and must then be 1 to kMaxResetCodeLength ASCII letters, digits or
    // hyphens. " ab-12 " gives "ab-12", while "ab_12" and "" give null.
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9-]+$"));
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > kMaxResetCodeLength || !allowed.match(trimmed).hasMatch())
        return std::nullopt;
    return trimmed;
}

std::optional<QString> LaunchArgumentParser::resetCodeFromLink(const QString& link)
{
    // Both steps, the link's shape and its code, give the same null on failure, whereas parse
    // reports them with separate messages.
    const std::optional<QString> code = resetLinkCode(link);
    if (!code)
        return std::nullopt;
    return checkedResetCode(*code);
}

QStringList LaunchArgumentParser::withoutToolkitOptions(const QStringList& arguments)
{
    QStringList out;
    // Index 0 is the program path and is kept even if it looks like an option.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString name = i == 0 ? QString() : toolkitOptionName(arguments.at(i));
        if (kToolkitValueOptions.contains(name)) {
            // The value goes too, so "-platform xcb" drops two arguments. Given as the last
            // argument, such an option drops only itself.
            ++i; // its value
            continue;
        }
        if (kToolkitFlagOptions.contains(name)
            || std::any_of(kToolkitJoinedOptions.cbegin(), kToolkitJoinedOptions.cend(),
                           [&name](const QString& joined) { return name.startsWith(joined); }))
            continue;
        out << arguments.at(i);
    }
    return out;
}

QString LaunchArgumentParser::platformOption(const QStringList& arguments)
{
    QString platform;
    // The loop starts after the program path and stops before the last argument, since the option
    // needs a value that follows it. The last -platform wins, and each value option's value is
    // stepped over so it is not read as an option name.
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        const QString name = toolkitOptionName(arguments.at(i));
        if (name == QLatin1String("platform"))
            platform = arguments.at(i + 1);
        if (kToolkitValueOptions.contains(name))
            ++i;
    }
    return platform;
}

LaunchArguments LaunchArgumentParser::parse(const QStringList& commandLine)
{
    // Toolkit options are removed first so the parser does not reject them as unknown.
    const QStringList arguments = withoutToolkitOptions(commandLine);
    using Kind = LaunchRequest::Kind;
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Lumora creates styled QR codes and reads them. A start while Lumora is already open hands "
                       "its request to the open window."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption reader(QStringLiteral("reader"), QStringLiteral("Open the reader."));
    const QCommandLineOption gallery(QStringLiteral("gallery"),
                                     QStringLiteral("Open the reader and pick an image file."));
    const QCommandLineOption camera(QStringLiteral("camera"), QStringLiteral("Open the reader for the camera."));
    const QCommandLineOption quick(QStringLiteral("quick"),
                                   QStringLiteral("With --gallery or --camera: show the result in the quick-scan "
                                                  "sheet and close the reader with it."));
    const QCommandLineOption shortcutSettings(QStringLiteral("shortcut-settings"),
                                              QStringLiteral("Open the settings on the shortcut section."));
    const QCommandLineOption screenScan(QStringLiteral("screen-scan"),
                                        QStringLiteral("Capture the screen, select the code and read it."));
    const QCommandLineOption devEntry(QStringLiteral("dev-entry"), QStringLiteral("Open the operators' entry."));
    for (const QCommandLineOption& option : {reader, gallery, camera, quick, shortcutSettings, screenScan, devEntry})
        parser.addOption(option);
    parser.addPositionalArgument(QStringLiteral("link"),
                                 QStringLiteral("A password-reset link: reset:<code> or lumora://reset/<code>."),
                                 QStringLiteral("[link]"));

    LaunchArguments out;
    // fail marks the outcome as an error, prefixes the line with "lumora: " and returns out, so
    // each error message leaves through it.
    const auto fail = [&out](const QString& text) {
        out.outcome = LaunchArguments::Outcome::error;
        out.text = launchErrorLine(text);
        return out;
    };
    if (!parser.parse(arguments))
        return fail(parser.errorText() + QStringLiteral(" Try 'lumora --help'."));
    // "--help-all" (Qt's own options too) prints the same text: the toolkit's options are for developers.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        out.outcome = LaunchArguments::Outcome::help;
        out.text = parser.helpText();
        // The usage line names the program by the name it was called by, not
        // the folder it was started from (read before the application object
        // exists, the parser would not know that name).
        const qsizetype lineEnd = out.text.indexOf(QLatin1Char('\n'));
        const QString program = arguments.isEmpty() ? QString() : QFileInfo(arguments.constFirst()).fileName();
        // A help text that is empty or starts with a line break is left whole. Otherwise only its
        // first line is replaced.
        if (lineEnd > 0)
            out.text.replace(0, lineEnd,
                             QStringLiteral("Usage: %1 [options] [link]")
                                 .arg(program.isEmpty() ? QStringLiteral("lumora") : program));
        return out;
    }
    if (parser.isSet(version)) {
        out.outcome = LaunchArguments::Outcome::version;
        const QString number = QCoreApplication::applicationVersion();
        // An application without a version set reports "Lumora (no version)".
        out.text = QStringLiteral("Lumora %1\n").arg(number.isEmpty() ? QStringLiteral("(no version)") : number);
        return out;
    }

    const struct {
        const QCommandLineOption& option;
        Kind kind;
    } requests[] = {
        {reader, Kind::reader},         {gallery, Kind::gallery},
        {camera, Kind::camera},         {shortcutSettings, Kind::shortcutSettings},
        {screenScan, Kind::screenScan}, {devEntry, Kind::devEntry},
    };
    QStringList given;
    for (const auto& r : requests) {
        if (parser.isSet(r.option)) {
            // Each request option that is set is recorded by its first name, such as "--reader",
            // for the combination error. out.request.kind ends as the last one set, but two or
            // more fail below anyway.
            given << QStringLiteral("--") + r.option.names().constFirst();
            out.request.kind = r.kind;
        }
    }
    const QStringList links = parser.positionalArguments();
    // One positional argument at most. More than that fails before any link is read.
    if (links.size() > 1)
        return fail(QStringLiteral("give at most one link."));
    if (!links.isEmpty()) {
        const std::optional<QString> code = resetLinkCode(links.constFirst());
        if (!code)
            return fail(QStringLiteral("the argument is not a reset link (reset:<code> or lumora://reset/<code>)."));
        const std::optional<QString> checked = checkedResetCode(*code);
        if (!checked)
            return fail(QStringLiteral("the reset link's code must be 1 to %1 letters, digits or '-'.")
                            .arg(kMaxResetCodeLength));
        given << QStringLiteral("a reset link");
        out.request.kind = Kind::passwordReset;
        out.request.resetCode = *checked;
    }
    if (given.size() > 1)
        return fail(QStringLiteral("%1 cannot be combined; give one request.").arg(given.join(QStringLiteral(", "))));
    // The quick flag is checked after the request is known, so --quick alone, or with --reader,
    // fails.
    if (parser.isSet(quick)) {
        if (out.request.kind != Kind::gallery && out.request.kind != Kind::camera)
            return fail(QStringLiteral("--quick goes with --gallery or --camera."));
        out.request.quick = true;
    }
    return out;
}

QByteArray LaunchMessage::encode(const LaunchCall& call)
{
    ordered_json body = ordered_json::object();
    // The body carries "method" only when one is set, and "argument" only for a bool or a text. An
    // argument of any other type is left out.
    if (!call.method.isEmpty())
        body["method"] = json::toStd(call.method);
    if (call.argument.typeId() == QMetaType::Bool)
        body["argument"] = call.argument.toBool();
    else if (call.argument.typeId() == QMetaType::QString)
        body["argument"] = json::toStd(call.argument.toString());
    const QByteArray bytes = json::dump(body);
    QByteArray message(kHeaderBytes, '\0');
    // The body length goes big-endian into the first four bytes of the header, so a 23-byte body
    // starts with 00 00 00 17.
    qToBigEndian(quint32(bytes.size()), message.data());
    return message + bytes;
}

QByteArray LaunchMessage::acknowledgement()
{
    // The fixed body {"ok":true} is 11 bytes and is framed the same way as a call.
    const QByteArray body = QByteArrayLiteral("{\"ok\":true}");
    QByteArray message(kHeaderBytes, '\0');
    qToBigEndian(quint32(body.size()), message.data());
    return message + body;
}

bool LaunchMessage::isAcknowledgement(const QByteArray& body)
{
    const std::optional<ordered_json> parsed = json::parse(body);
    // Anything that does not parse as a JSON object is not an acknowledgement.
    return parsed && parsed->is_object() && json::boolean(*parsed, "ok");
}

std::optional<LaunchCall> LaunchMessage::decode(const QByteArray& body, QString* why)
{
    // The reason is written only when the caller passed a place for it.
    const auto refuse = [why](const char* reason) -> std::optional<LaunchCall> {
        if (why)
            *why = QString::fromLatin1(reason);
        return std::nullopt;
    };
    // The size is checked before parsing, so an oversized body is never parsed.
    if (body.size() > kMaxBodyBytes)
        return refuse("the message is too long");
    const std::optional<ordered_json> parsed = json::parse(body);
    if (!parsed || !parsed->is_object())
        return refuse("the message is not a JSON object");
    // Any member other than the two known ones refuses the whole message, so no part of it is
    // obeyed.
    for (const auto& [key, value] : parsed->items()) {
        if (key != "method" && key != "argument")
            return refuse("the message carries an unknown member");
    }
    LaunchCall call;
    const ordered_json* method = json::member(*parsed, "method");
    const ordered_json* argument = json::member(*parsed, "argument");
    if (method) {
        if (!method->is_string())
            return refuse("the method is not a text");
        call.method = json::toQString(method->get<std::string>());
    }

    // A missing or empty method is the call that encode writes for no request, so {} decodes to
    // it. Like these four methods, it must come without an argument.
    if (call.method.isEmpty() || call.method == QLatin1String("openReader")
        || call.method == QLatin1String("openShortcutSettings") || call.method == QLatin1String("openDevEntry")
        || call.method == QLatin1String("screenScanResult")) {
        // A screen-scan request carries nothing: the running window takes its own picture.
        if (argument)
            return refuse("the call takes no argument");
        return call;
    }
    if (call.method == QLatin1String("openGallery") || call.method == QLatin1String("openCamera")) {
        // The quick flag is optional: without it the argument stays null.
        if (argument && !argument->is_boolean())
            return refuse("the quick flag is not true or false");
        if (argument)
            call.argument = argument->get<bool>();
        return call;
    }
    if (call.method == QLatin1String("openPasswordReset")) {
        if (!argument || !argument->is_string())
            return refuse("the reset call carries no code");
        // The code passes the same check as on the command line, and the trimmed, checked code is
        // what is kept.
        const std::optional<QString> code =
            LaunchArgumentParser::checkedResetCode(json::toQString(argument->get<std::string>()));
        if (!code)
            return refuse("the reset code is not valid");
        call.argument = *code;
        return call;
    }
    // A method of the wrong kind or an unknown name refuses the message, so only the launch calls
    // get through.
    return refuse("the method is not one of the launch calls");
}
