#pragma once
// The "image_codes" and "scan_code" functions.
#include <QString>
#include <optional>

class Dispatcher;
class MediaStore;
class Store;

void registerCodeFunctions(Dispatcher& dispatcher, MediaStore& media);

namespace codes {

// Whether `token` is the upload token "next_code" answered for `fullCode`, an
// issued number of the organisation `orgCode` that is neither saved nor
// expired. Nothing when no such number exists (the upload answers
// "unknown_code"); false for a missing or wrong token ("forbidden"). The
// tokens are compared by their hashes, in constant time.
std::optional<bool> uploadTokenHolds(Store& store, const QString& orgCode, const QString& fullCode,
                                     const QString& token);

// Removes issued numbers that expired unsaved, with their pictures (index
// rows now, files after commit): every one of `accountId`'s, or when
// `accountId` is 0 up to `limit` of any organisation, oldest first, skipping
// rows another transaction holds. Answers how many went.
int dropExpiredIssued(Store& store, MediaStore& media, qint64 accountId, int limit);

// Ends the unsaved numbers issued to a device that is no longer the
// organisation's (its member row removed or moved): their upload tokens go at
// once, and the numbers are dated back past expiry, so that they hold no place
// and the next sweep takes them with their pictures.
void retireIssuedOf(Store& store, qint64 accountId, const QString& device);

} // namespace codes
