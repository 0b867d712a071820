#include "concepts/work_table.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/cp850.h"
#include "recman/byte_order.h"
#include "session/language.h"
#include "text/digits.h"
#include "text/language_texts.h"
#include "text/mask_format.h"

namespace concepts {
namespace {

using platform::operator""_cp850;

constexpr std::int16_t kEsc = 27;
// Not a record-manager status: the save found the file changed by another station.
constexpr std::int16_t kChangedElsewhere = -1;

void Assign(std::string& value, std::string_view text) {
  value = text::FixedText(text, static_cast<int>(value.size()));
}

bool IsBlank(std::string_view text) { return text.find_first_not_of(' ') == std::string::npos; }

// The Occitan ╚ follows the suite's own texts for a file.
constexpr text::LanguageTexts kNotSavedText = {
    "NO S'HA POGUT DESAR LA TAULA: EL FITXER QUEDA COM ERA. ",
    "NO SE HA PODIDO GUARDAR LA TABLA: EL FICHERO QUEDA COMO ESTABA. ",
    "NON SE PUIDO GARDAR A TÁBOA: O FICHEIRO QUEDA COMO ESTABA. "_cp850,
    "NON S'A POGUT GUARDAR ERA TAULA: ETH FICH╚R DEMORA COMA ERE. "_cp850};

}  // namespace

int CellNumber(std::string_view text) {
  std::size_t i = text.find_first_not_of(' ');
  int number = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    if (number < 100000) number = number * 10 + (text[i] - '0');
  }
  return number;
}

void ConceptFields::SetName(std::string_view name) {
  const std::string fixed = text::FixedText(name, static_cast<int>(kNameLength));
  std::memcpy(record_ + 1, fixed.data(), kNameLength);
}

std::int16_t ConceptFields::Type() const {
  return static_cast<std::int16_t>(
      recman::Get16(std::string_view(record_, kConceptRecordSize), 24));
}

void ConceptFields::SetType(int type) {
  recman::StoreLittleEndian(record_ + 24, static_cast<std::uint32_t>(type), 2);
}

void ConceptFields::SetDefaults() {
  SetName("");
  for (int i = 0; i < kFlags; ++i) Flag(i) = 'S';
  SetType(9);
}

WorkTable::WorkTable(form::FormModel& form, records::RecordFiles& files, char* conceptRecord,
                     screen::Screen& screen, const session::Session& session,
                     std::int16_t& formModified, std::int16_t& currentPage)
    : form_(form),
      files_(files),
      record_(conceptRecord),
      screen_(screen),
      session_(session),
      formModified_(formModified),
      currentPage_(currentPage) {}

void WorkTable::FillRow(int firstCell, int number, const std::string& key,
                        const std::string* snapshot) {
  // Defaults first: a concept that is not in the file shows them.
  ConceptFields fields(record_);
  fields.SetDefaults();
  if (snapshot == nullptr) {
    // The status is not looked at: a concept that cannot be read shows the defaults.
    [[maybe_unused]] const std::int16_t status = files_.RecGetByKey(kConceptFileId, 0, key, 0);
  } else {
    // The whole file is in key order: the first record with the code is the one a read by
    // key finds.
    for (std::size_t at = 0; at + kConceptRecordSize <= snapshot->size();
         at += kConceptRecordSize) {
      if ((*snapshot)[at] == key[0]) {
        std::memcpy(record_, snapshot->data() + at, kConceptRecordSize);
        break;
      }
    }
  }
  const std::string code = "  " + text::NumText(number);
  const std::string values[kCellsPerRow] = {
      code.substr(code.size() - 2),   std::string(fields.Name()),
      std::string(1, fields.Flag(0)), std::string(1, fields.Flag(1)),
      std::string(1, fields.Flag(2)), text::ZeroPad(fields.Type(), 1)};
  for (int i = 0; i < kCellsPerRow; ++i) {
    if (form_.HasCell(1, firstCell + i)) Assign(form_.Cell(1, firstCell + i).cellValue, values[i]);
  }
}

void WorkTable::TakeCells(std::string& workPages) {
  const int cells = form_.Page(1).pageCellCount;
  for (int c = 1; c <= cells && form_.HasCell(1, c); ++c) {
    std::string& value = form_.Cell(1, c).cellValue;
    workPages += value;
    value.assign(value.size(), ' ');
  }
}

bool WorkTable::BuildWorkTable() {
  formModified_ = 0;
  if (!form_.HasPage(1)) return false;
  if (!workFile_.Open(WorkFilePath(), platform::Share::kExclusive, true,
                      platform::Access::kPrivate))
    return false;
  // Read before the rows: a station that writes in between makes the save ask, never pass.
  // The rows come from that same reading when it got to the end of the file, so the table
  // shown is exactly what the save compares against; otherwise each concept is read by key.
  bool wholeFile = false;
  readAtStart_ = ReadWholeFile(wholeFile);
  const std::string* snapshot = wholeFile ? &readAtStart_ : nullptr;
  // The pages are gathered and written at once: a work file written cell by cell costs a
  // system call per cell.
  std::string workPages;
  // Fixed concepts are keyed by their number, definable ones by 128 + number, which is what
  // PackDigits makes of the number's two digits.
  for (int n = 1; n <= kFixedConcepts; ++n) {
    FillRow(kCellsPerRow * (n - 1) + 1, n, std::string(1, static_cast<char>(n)), snapshot);
  }
  TakeCells(workPages);
  int cell = 1;
  for (int n = 1; n <= kDefinableConcepts; ++n) {
    if (cell > form_.Page(1).pageCellCount) {
      TakeCells(workPages);
      cell = 1;
    }
    FillRow(cell, n, text::PackDigits(text::ZeroPad(n, 2)), snapshot);
    cell += kCellsPerRow;
  }
  TakeCells(workPages);
  dataEnd_ = 1 + static_cast<std::int64_t>(workPages.size());
  // A work file that could not be written in full would save a table with holes.
  if (!workFile_.Write(1, workPages)) {
    Discard();
    return false;
  }
  return true;
}

void WorkTable::LoadPage() {
  blockSize_ = 0;
  const int cells = form_.Page(1).pageCellCount;
  for (int c = 1; c <= cells && form_.HasCell(1, c); ++c) {
    std::string& value = form_.Cell(1, c).cellValue;
    value.assign(value.size(), ' ');
    blockSize_ += static_cast<std::int64_t>(value.size());
  }
  const std::int64_t start = (currentPage_ - 1) * blockSize_ + 1;
  lastPage_ = currentPage_ == kWorkPages;
  const std::string page = ReadWork(start, std::min(blockSize_, dataEnd_ - start));
  std::size_t offset = 0;
  for (int c = 1; c <= cells && form_.HasCell(1, c) && offset < page.size(); ++c) {
    std::string& value = form_.Cell(1, c).cellValue;
    value.replace(0, std::min(value.size(), page.size() - offset), page, offset, value.size());
    offset += value.size();
  }
}

void WorkTable::SavePage() {
  std::string page;
  const int cells = form_.Page(1).pageCellCount;
  for (int c = 1; c <= cells && form_.HasCell(1, c); ++c) page += form_.Cell(1, c).cellValue;
  [[maybe_unused]] const bool written = workFile_.Write((currentPage_ - 1) * blockSize_ + 1, page);
}

std::string WorkTable::ReadWork(std::int64_t position, std::int64_t length) {
  if (length <= 0) return {};
  std::string bytes(static_cast<std::size_t>(length), ' ');
  bytes.resize(workFile_.Read(position, bytes.data(), bytes.size()));
  return bytes;
}

std::string WorkTable::ReadWholeFile(bool& reachedTheEnd) {
  // One transaction, so the reading is one state of the file: read step by step, a save that
  // another station ends in between would show the first rows as they were and the rest as
  // that save left them, a table that never was. It waits out such a save instead (the write
  // lock is the transaction's for the few moments of the reading), and a server then sends the
  // whole file at once rather than a record per step.
  const bool inTransaction = files_.BeginTransaction() == 0;
  std::string all;
  std::int16_t status = files_.RecGetByKey(kConceptFileId, 0, "", 1);
  for (; status == 0; status = files_.RecStep(kConceptFileId, 1)) {
    all.append(record_, kConceptRecordSize);
  }
  reachedTheEnd = status == recman::kEndOfFile || status == recman::kKeyNotFound;
  // Nothing was written: how the transaction ends changes nothing but the lock.
  if (inTransaction) [[maybe_unused]]
    const std::int16_t ended = files_.EndTransaction();
  return all;
}

std::int16_t WorkTable::RewriteConceptFile(bool onlyIfUnchanged) {
  // The emptying and the refilling are one transaction: until End Transaction succeeds, other
  // stations see the old table and a crash leaves it; any failure gives it back untouched. An
  // abort that fails too changes nothing of that: the status that made it is what is told.
  std::int16_t status = files_.BeginTransaction();
  if (status != 0) return status;
  // Each record is compared with this run's reading as the emptying meets it: one pass both
  // tells whether another station wrote and empties the file.
  std::size_t compared = 0;
  auto asRead = [&] {
    if (!onlyIfUnchanged) return true;
    const bool same =
        compared + kConceptRecordSize <= readAtStart_.size() &&
        readAtStart_.compare(compared, kConceptRecordSize, record_, kConceptRecordSize) == 0;
    compared += kConceptRecordSize;
    return same;
  };
  status = files_.RecGetByKey(kConceptFileId, 0, "", 1);
  while (status == 0) {
    if (!asRead()) {
      (void)files_.AbortTransaction();
      return kChangedElsewhere;
    }
    status = files_.RecDelete(kConceptFileId);
    if (status == 0) status = files_.RecStep(kConceptFileId, 1);
  }
  if (status != recman::kEndOfFile && status != recman::kKeyNotFound) {
    (void)files_.AbortTransaction();
    return status;
  }
  if (onlyIfUnchanged && compared != readAtStart_.size()) {
    (void)files_.AbortTransaction();
    return kChangedElsewhere;
  }

  std::int16_t widths[kCellsPerRow];
  std::int64_t rowWidth = 0;
  for (int i = 0; i < kCellsPerRow; ++i) {
    widths[i] =
        form_.HasCell(1, i + 1) ? std::max<std::int16_t>(form_.Cell(1, i + 1).cellWidth, 0) : 0;
    rowWidth += widths[i];
  }
  bool fixedMode = false;
  const std::string work = ReadWork(1, dataEnd_ - 1);
  std::int64_t position = 1;
  while (rowWidth > 0 && position < dataEnd_) {
    std::string row[kCellsPerRow];
    for (int i = 0; i < kCellsPerRow; ++i) {
      row[i].assign(static_cast<std::size_t>(widths[i]), ' ');
      const auto offset = static_cast<std::size_t>(position - 1);
      if (offset < work.size())
        row[i].replace(0, work.size() - offset, work, offset, row[i].size());
      position += static_cast<std::int64_t>(row[i].size());
    }
    const int number = CellNumber(row[0]);
    if (number == 1) fixedMode = !fixedMode;
    if (IsBlank(text::FixedText(row[1], ConceptFields::kNameLength))) continue;
    ConceptFields fields(record_);
    fields.Code() =
        fixedMode ? static_cast<char>(number) : text::PackDigits(text::ZeroPad(number, 2))[0];
    fields.SetName(row[1]);
    for (int i = 0; i < ConceptFields::kFlags; ++i) {
      fields.Flag(i) = text::FixedText(row[2 + i], 1)[0];
    }
    fields.SetType(CellNumber(row[5]));
    status = files_.RecInsert(kConceptFileId);
    if (status != 0) {
      (void)files_.AbortTransaction();
      return status;
    }
  }
  status = files_.EndTransaction();
  if (status != 0) (void)files_.AbortTransaction();
  return status;
}

void WorkTable::TellNotSaved(std::int16_t status) {
  std::string message(kNotSavedText.In(session_.LanguageCode));
  message += "(" + std::to_string(status) + ")";
  screen_.TellAndWait(12, message);
}

bool WorkTable::WriteBack(std::int16_t endingKey) {
  return Save(endingKey, [] { return true; }) == SaveResult::kDone;
}

WorkTable::SaveResult WorkTable::Save(std::int16_t endingKey,
                                      const std::function<bool()>& overwriteTheirs) {
  SaveResult result = SaveResult::kDone;
  if (endingKey != kEsc && formModified_ != 0 && workFile_.IsOpen()) {
    std::int16_t status = RewriteConceptFile(true);
    if (status == kChangedElsewhere) {
      if (!overwriteTheirs()) return SaveResult::kBackToEditing;
      status = RewriteConceptFile(false);
    }
    if (status != 0) {
      result = SaveResult::kNotSaved;
      TellNotSaved(status);
    }
  }
  Discard();
  return result;
}

void WorkTable::Discard() {
  if (!workFile_.IsOpen()) return;
  workFile_.Close();
  [[maybe_unused]] const bool deleted = platform::DeleteFile(WorkFilePath());
}

}  // namespace concepts
