/*
 * Converts between a design with up to three pictures and the shareable template file, and names
 * that file. encode writes the marker, the design without its picture paths and each present
 * picture in base64, then dumps the whole object as JSON. decode rejects a file in stages,
 * checking size, UTF-8, JSON object, marker and design object before taking anything, and decodes
 * pictures through decodeTemplatePicture, which throws for one too large or not base64.
 */
#include "services/stores/qr_template_file.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <stdexcept>
#include <string>

#include "core/json.h"
#include "core/log.h"

namespace {

std::optional<QByteArray> decodeTemplatePicture(const ordered_json& images, const char* key)
{
    auto it = images.find(key);
    // A picture that is absent, null or not text is simply left out of the content.
    if (it == images.end() || !it->is_string())
        return std::nullopt; // absent, null or not text: ignored
    const std::string& text = it->get_ref<const std::string&>();
    // Base64 holds three bytes in four characters; refuse before decoding.
    if (qint64(text.size()) / 4 * 3 > QRTemplateFile::kMaxImageBytes)
        throw std::runtime_error(std::string("template file: the picture \"") + key + "\" is too large");
    const QByteArray encoded(text.data(), qsizetype(text.size()));
    auto decoded =
        QByteArray::fromBase64Encoding(encoded, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw std::runtime_error(std::string("template file: the picture \"") + key + "\" is not base64");
    return std::move(decoded.decoded);
}

} // namespace

QByteArray QRTemplateFile::encode(const Content& content)
{
    ordered_json images = ordered_json::object();
    auto put = [&](const char* key, const std::optional<QByteArray>& bytes) {
        if (bytes)
            images[key] = bytes->toBase64().toStdString();
    };
    put("background", content.background);
    put("preview", content.preview);
    put("centerIcon", content.centerIcon);

    ordered_json file = ordered_json::object();
    // decode only requires this marker to be present and not null; its value is not checked.
    file["lumora_template"] = 1;
    file["template"] = content.design.withoutPicturePaths().toJson();
    file["images"] = std::move(images);
    return json::dump(file);
}

std::optional<QRTemplateFile::Content> QRTemplateFile::decode(const QByteArray& bytes)
{
    if (bytes.size() > kMaxFileBytes) {
        qCWarning(lcStore) << "Templates: the template file is too large";
        return std::nullopt;
    }
    // The whole file is decoded once just to learn whether it is valid UTF-8; the text itself is
    // discarded.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)QString(utf8(bytes));
    if (utf8.hasError())
        return std::nullopt;
    const std::optional<ordered_json> parsed = json::parse(bytes);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const ordered_json& root = *parsed;
    auto marker = root.find("lumora_template");
    if (marker == root.end() || marker->is_null())
        return std::nullopt;
    auto tpl = root.find("template");
    if (tpl == root.end() || !tpl->is_object())
        return std::nullopt;

    Content content;
    // The sender's picture paths name files of its own device: the pictures
    // travel in "images", so the paths are not carried at all.
    content.design = QRTemplate::fromJson(*tpl).withoutPicturePaths();
    auto images = root.find("images");
    // No "images" member, or a null one, gives a design without pictures; one that is not an
    // object rejects the file.
    if (images != root.end() && !images->is_null()) {
        if (!images->is_object())
            return std::nullopt;
        content.background = decodeTemplatePicture(*images, "background");
        content.preview = decodeTemplatePicture(*images, "preview");
        content.centerIcon = decodeTemplatePicture(*images, "centerIcon");
    }
    return content;
}

QString QRTemplateFile::fileName(const QString& templateName)
{
    // Example: "  My QR / v2 " trims to "My QR / v2", each run of other characters becomes one
    // underscore, giving "My_QR_v2.lumoratpl".
    static const QRegularExpression others(QStringLiteral("[^A-Za-z0-9_\\-]+"));
    QString base = templateName.trimmed();
    if (base.isEmpty())
        base = QStringLiteral("template");
    base.replace(others, QStringLiteral("_"));
    return base + QStringLiteral(".lumoratpl");
}
