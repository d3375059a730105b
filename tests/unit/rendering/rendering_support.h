#pragma once

#include <QByteArray>
#include <QColor>
#include <QCoroTask>
#include <QImage>
#include <QString>
#include <exception>
#include <optional>
#include <string>
#include <utility>

// Helpers shared by the rendering tests.
namespace rendering_test {

// Outcome of a task: its value, or the exception it ended with.
template <typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;

    template <typename E>
    bool failedWith() const
    {
        if (!error)
            return false;
        try {
            std::rethrow_exception(error);
        } catch (const E&) {
            return true;
        } catch (...) {
            return false;
        }
    }
};

// Runs a task to completion; an exception is caught and returned instead of escaping.
template <typename T>
Outcome<T> run(QCoro::Task<T> task)
{
    auto wrapper = [](QCoro::Task<T> inner) -> QCoro::Task<Outcome<T>> {
        Outcome<T> out;
        try {
            out.value = co_await std::move(inner);
        } catch (...) {
            out.error = std::current_exception();
        }
        co_return out;
    };
    return QCoro::waitFor(wrapper(std::move(task)));
}

// Runs a task that must succeed and returns its value.
template <typename T>
T get(QCoro::Task<T> task)
{
    Outcome<T> out = run(std::move(task));
    if (out.error)
        std::rethrow_exception(out.error);
    return std::move(*out.value);
}

QImage decodePng(const QByteArray& png);

// A small opaque test picture: a smooth colour gradient with a few bands.
QByteArray makePicture(int width, int height, bool light = false);

// A centre-icon picture: a saturated disc with a letter-like bar, PNG.
QByteArray makeIcon(int side = 96);

// The text ZXing-C++ reads from the image (QR codes only), or nullopt.
std::optional<std::string> readWithZXing(const QImage& image);
std::optional<std::string> readPngWithZXing(const QByteArray& png);

// The error-correction level ZXing reports ("L", "M", "Q", "H"), empty when unreadable.
std::string zxingLevel(const QImage& image);

} // namespace rendering_test
