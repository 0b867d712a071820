/*
 * Builds the SQL text for seeking along a key table, joined to the record table, or along the
 * record table by position alone. RuleOf turns each SeekMode into comparison operators and a
 * direction. SeekKeySql puts the select, the condition, the order and the limit together. The
 * placeholders for the image, the position and the join keyword all come from the SeekDialect.
 * Keys with duplicates compare (image, position) as one row value, and unique keys compare the
 * image and the position separately.
 */
#include "recman/seek_sql.h"

#include <cstddef>
#include <initializer_list>

namespace recman {
namespace {

// One row of the table in the header: `pair` compares (image, position) with (I, P), `beyond`
// the image alone with I (the images past I's own entries), `from` is where a unique key's
// index range starts.
struct SeekRule {
  std::string_view pair;
  std::string_view beyond;
  std::string_view from;
  bool down;
};

// kFirst and kLast carry no operators, only a direction; kEqual has no `beyond`, because an equal
// seek stays within one image.
constexpr SeekRule RuleOf(SeekMode mode) {
  switch (mode) {
    case SeekMode::kFirst:
      return {"", "", "", false};
    case SeekMode::kLast:
      return {"", "", "", true};
    case SeekMode::kAfter:
      return {">", ">", ">=", false};
    case SeekMode::kAtOrAfter:
      return {">=", ">", ">=", false};
    case SeekMode::kBefore:
      return {"<", "<", "<=", true};
    case SeekMode::kAtOrBefore:
      return {"<=", "<", "<=", true};
    case SeekMode::kEqual:
      return {"=", "", "=", false};
  }
  // Reached only for a value outside the enumerators, which then seeks like kFirst.
  return {"", "", "", false};
}

}  // namespace

// Sums the part sizes first, so that reserve allocates once.
std::string JoinSql(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (std::string_view part : parts) size += part.size();
  std::string joined;
  joined.reserve(size);
  for (std::string_view part : parts) joined += part;
  return joined;
}

std::string SeekCondition(SeekMode mode, bool duplicates, const SeekDialect& d) {
  const SeekRule rule = RuleOf(mode);
  if (!SeekBindsImage(mode)) return {};
  if (mode == SeekMode::kEqual) return JoinSql({"k.image = ", d.image});
  if (duplicates) {
    // A row comparison orders lexicographically, the same as the (image, position) primary key.
    return JoinSql({"(k.image, k.position) ", rule.pair, " (", d.image, ", ", d.position, ")"});
  }
  return JoinSql({"k.image ", rule.from, " ", d.image, " AND (k.image ", rule.beyond, " ", d.image,
                  " OR k.position ", rule.pair, " ", d.position, ")"});
}

std::string SeekOrder(SeekMode mode, bool duplicates) {
  // An equal seek on a unique key matches at most one row, so it needs no order, and it gets no
  // LIMIT either.
  if (mode == SeekMode::kEqual && !duplicates) return {};
  if (RuleOf(mode).down) {
    return duplicates ? " ORDER BY k.image DESC, k.position DESC" : " ORDER BY k.image DESC";
  }
  return duplicates ? " ORDER BY k.image, k.position" : " ORDER BY k.image";
}

std::string SeekKeySelect(const SeekDialect& d, std::string_view keyTable,
                          std::string_view records) {
  return JoinSql({"SELECT k.image, k.position, r.data FROM ", keyTable, " AS k ", d.join, " ",
                  records, " AS r ON r.position = k.position"});
}

std::string SeekKeySql(const SeekDialect& d, std::string_view keyTable, std::string_view records,
                       SeekMode mode, bool duplicates, std::string_view limit) {
  std::string sql = SeekKeySelect(d, keyTable, records);
  if (SeekBindsImage(mode)) sql += JoinSql({" WHERE ", SeekCondition(mode, duplicates, d)});
  sql += SeekOrder(mode, duplicates);
  // `limit` is pasted in as text, either a number or a placeholder.
  if (mode != SeekMode::kEqual || duplicates) sql += JoinSql({" LIMIT ", limit});
  return sql;
}

std::string SeekOwnImage(SeekMode mode, const SeekDialect& d) {
  return JoinSql({"k.image = ", d.image, " AND k.position ", RuleOf(mode).pair, " ", d.position});
}

std::string SeekBeyondImage(SeekMode mode, const SeekDialect& d) {
  return JoinSql({"k.image ", RuleOf(mode).beyond, " ", d.image});
}

// With kBefore, table R and position P this gives "SELECT position, data FROM R WHERE position < P
// ORDER BY position DESC LIMIT 1", the nearest record below P.
std::string SeekPhysicalSql(std::string_view records, SeekMode mode, std::string_view position) {
  const SeekRule rule = RuleOf(mode);
  std::string sql = JoinSql({"SELECT position, data FROM ", records});
  if (SeekBindsPosition(mode)) sql += JoinSql({" WHERE position ", rule.pair, " ", position});
  sql += rule.down ? " ORDER BY position DESC LIMIT 1" : " ORDER BY position LIMIT 1";
  return sql;
}

}  // namespace recman
