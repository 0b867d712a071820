// The work file of one editing run: the concept table copied into taula.tmp page by page as
// the grid shows it, single pages moved between the file and the cells of form page 1, and
// the table written back to the concept file at the end. One WorkTable lives for one editing
// run; it owns the work file from BuildWorkTable until WriteBack or Discard.
//
// taula.tmp: six work pages, nothing else. A work page is the values of cells 1..n of form
// page 1 (n = its full cell count), each exactly cellWidth bytes, in cell order; work page p
// starts at byte (p - 1) x BlockSize. Page 1 holds fixed concepts 1-10 in rows 1-10, pages 2-6
// definable concepts 1-99 in 20-row blocks. A row is six cells: code (the number in two
// characters), name, three flags, type (one digit).
//
// ConceptRecord, the 26-byte record of the concept file:
//   0  code (1: fixed n is byte n, definable n is byte 128 + n)   1  name (20)
//   21 VAT flag   22 withholding flag   23 settlement flag   24 type (int16, little-endian)
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "concepts/concept_grid.h"
#include "form/form_model.h"
#include "platform/file.h"
#include "records/record_files.h"
#include "screen/screen.h"
#include "session/session.h"

namespace concepts {

inline constexpr std::int16_t kConceptFileId = 503;
inline constexpr int kConceptRecordSize = 26;
inline constexpr int kFixedConcepts = 10;
inline constexpr int kDefinableConcepts = 99;
inline constexpr int kWorkPages = 6;
inline constexpr std::string_view kWorkFileName = "taula.tmp";

// ConceptRecord's fields by name, over the caller's 26 bytes (the layout above).
class ConceptFields {
 public:
  static constexpr std::size_t kNameLength = 20;
  static constexpr int kFlags = 3;  // VAT, withholding, settlement

  explicit ConceptFields(char* record) : record_(record) {}
  char& Code() { return record_[0]; }
  std::string_view Name() const { return {record_ + 1, kNameLength}; }
  void SetName(std::string_view name);           // cut or padded with blanks
  char& Flag(int i) { return record_[21 + i]; }  // 0 VAT, 1 withholding, 2 settlement
  std::int16_t Type() const;
  void SetType(int type);
  // A concept that is not in the file: blank name, every flag S, type 9.
  void SetDefaults();

 private:
  char* record_;
};

class WorkTable {
 public:
  // `conceptRecord` is the record area the concept file was opened with; `formModified` and
  // `currentPage` are the program-wide flag and page number the form runner and grid share.
  WorkTable(form::FormModel& form, records::RecordFiles& files, char* conceptRecord,
            screen::Screen& screen, const session::Session& session, std::int16_t& formModified,
            std::int16_t& currentPage);

  // Copies the concept file into the work file. False when taula.tmp cannot be created or
  // opened for this run alone: the caller must not edit, since a save would empty the table.
  [[nodiscard]] bool BuildWorkTable();
  void LoadPage();
  void SavePage();
  bool LastPage() const { return lastPage_; }
  // Rewrites the concept file from the work file unless `endingKey` is Esc or nothing changed,
  // all of it in one transaction: a failure at any step leaves the file exactly as it was and
  // tells the operator. Then closes and deletes the work file. Returns false when a rewrite
  // was due and did not happen. Overwrites whatever another station saved meanwhile.
  bool WriteBack(std::int16_t endingKey);

  enum class SaveResult { kDone, kNotSaved, kBackToEditing };
  // WriteBack that first makes sure, inside the save's transaction, that the concept file still
  // holds what this run read into the work table. When another station changed it meanwhile,
  // nothing is written and `overwriteTheirs` (asked outside the transaction, so no other station
  // waits on the operator) decides: true saves this copy over theirs, false keeps the work file
  // for more editing (kBackToEditing) and a later save asks again.
  SaveResult Save(std::int16_t endingKey, const std::function<bool()>& overwriteTheirs);
  // Closes and deletes the work file without writing anything (the run is being abandoned).
  void Discard();

  std::string WorkFilePath() const { return session_.TempDir + std::string(kWorkFileName); }

 private:
  // One row's cells from the concept with `key`: found in `snapshot` (the whole file in key
  // order) when there is one, read from the file otherwise.
  void FillRow(int firstCell, int number, const std::string& key, const std::string* snapshot);
  // Appends the cells of form page 1 to `workPages` and blanks them.
  void TakeCells(std::string& workPages);
  // Up to `length` bytes of the work file from the 1-based `position`.
  std::string ReadWork(std::int64_t position, std::int64_t length);
  // Every record of the concept file in key order, as one text; `reachedTheEnd` tells whether
  // the reading ended at the end of the file rather than on a failure.
  std::string ReadWholeFile(bool& reachedTheEnd);
  std::int16_t RewriteConceptFile(bool onlyIfUnchanged);
  void TellNotSaved(std::int16_t status);

  form::FormModel& form_;
  records::RecordFiles& files_;
  char* record_;
  screen::Screen& screen_;
  const session::Session& session_;
  std::int16_t& formModified_;
  std::int16_t& currentPage_;
  platform::File workFile_;
  std::int64_t dataEnd_ = 1;
  std::int64_t blockSize_ = 0;
  bool lastPage_ = false;
  // The concept file as this run read it, to tell at save time whether another station wrote.
  std::string readAtStart_;
};

// The number a cell's text reads as: the digits after its leading blanks, 0 when none.
int CellNumber(std::string_view text);

}  // namespace concepts
