// The key order as SQL: for each SeekMode, which index entries a seek takes and in which
// direction it reads them, written once for both backends. A backend supplies only how its
// statements spell their parameters and join the key table to the records, and the names of
// its tables; it prepares what it is given and binds what SeekBindsImage and
// SeekBindsPosition say.
//
// Index entries are ordered by (image, position). With I the image parameter and P the
// position parameter, over the key table `k`:
//
//   mode          key with duplicates          unique key                                   order
//   first         every entry                  every entry                                  up
//   last          every entry                  every entry                                  down
//   after         (image, position) > (I, P)   image >= I AND (image > I OR position > P)   up
//   at or after   (image, position) >= (I, P)  image >= I AND (image > I OR position >= P)  up
//   before        (image, position) < (I, P)   image <= I AND (image < I OR position < P)   down
//   at or before  (image, position) <= (I, P)  image <= I AND (image < I OR position <= P)  down
//   equal         image = I                    image = I                                    up
//
//   up:   ORDER BY image, position              (a unique key: ORDER BY image)
//   down: ORDER BY image DESC, position DESC    (a unique key: ORDER BY image DESC)
//
// Duplicates order by position too, so they keep insertion order whatever the plan. A unique
// key's image alone orders its entries: ordering by the index's own column spares the
// planner a sort, and the condition on the image alone in front gives it the index range. The
// position still counts there, since a seek may start from the entry it stands on. Equal on a
// unique key finds one entry at most, so its statement has neither order nor limit. Equal binds
// the image alone; first and last bind nothing.
//
// A physical seek orders the records by position alone: after is position > P, at or after
// position >= P, before position < P, at or before position <= P, up and down as above.
#pragma once

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

#include "recman/store.h"

namespace recman {

inline constexpr std::array<SeekMode, kSeekModes> kAllSeekModes = {
    SeekMode::kFirst,  SeekMode::kLast,       SeekMode::kAfter, SeekMode::kAtOrAfter,
    SeekMode::kBefore, SeekMode::kAtOrBefore, SeekMode::kEqual};
// Equal is for keys only.
inline constexpr std::array<SeekMode, kSeekModes - 1> kPhysicalSeekModes = {
    SeekMode::kFirst,     SeekMode::kLast,   SeekMode::kAfter,
    SeekMode::kAtOrAfter, SeekMode::kBefore, SeekMode::kAtOrBefore};

// The parameters a seek's statement takes: the image, then the position (a physical seek takes
// the position alone).
constexpr bool SeekBindsImage(SeekMode mode) {
  return mode != SeekMode::kFirst && mode != SeekMode::kLast;
}
constexpr bool SeekBindsPosition(SeekMode mode) {
  return SeekBindsImage(mode) && mode != SeekMode::kEqual;
}

// How one backend writes its seek statements.
struct SeekDialect {
  std::string_view image;     // the image parameter
  std::string_view position;  // the position parameter
  std::string_view join;      // what joins the key table to the records
};

// The condition on the entries `k.image`, `k.position`, without WHERE; empty for first and last.
std::string SeekCondition(SeekMode mode, bool duplicates, const SeekDialect& dialect);

// " ORDER BY ..." over `k`, as the table above says; empty for equal on a unique key.
std::string SeekOrder(SeekMode mode, bool duplicates);

// "SELECT k.image, k.position, r.data FROM ...": an entry of `keyTable` with its record.
std::string SeekKeySelect(const SeekDialect& dialect, std::string_view keyTable,
                          std::string_view records);

// The seek of a key: SeekKeySelect's rows, at most `limit` of them ("1", or a parameter for a
// batch).
std::string SeekKeySql(const SeekDialect& dialect, std::string_view keyTable,
                       std::string_view records, SeekMode mode, bool duplicates,
                       std::string_view limit);

// After, at or after, before or at or before on a unique key, in two halves that each read one
// index range: the entry of the image itself, when its position qualifies, then the images
// beyond it. Together they are SeekCondition's unique condition.
std::string SeekOwnImage(SeekMode mode, const SeekDialect& dialect);
std::string SeekBeyondImage(SeekMode mode, const SeekDialect& dialect);

// The physical seek, `mode` one of kPhysicalSeekModes: rows (position, data) of `records`, at
// most one.
std::string SeekPhysicalSql(std::string_view records, SeekMode mode, std::string_view position);

// A statement's text put together from its parts in one allocation.
std::string JoinSql(std::initializer_list<std::string_view> parts);

}  // namespace recman
