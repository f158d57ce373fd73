/*
 * Keeps a text in a zero-filled global block and recomputes its byte length and character count
 * after every change, walking lead bytes as pairs. Assign, Append and Clear replace or free the
 * block. Mid copies whole characters into a scratch block and assigns from it. The comparisons cut
 * through Mid, so their positions and counts are in characters.
 */
#include "archive/DbcsString.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/Lstr.h"

namespace {

// Zero-filled, so a block is terminated wherever copying stops.
LPSTR AllocateText(SIZE_T bytes) { return static_cast<LPSTR>(GlobalAlloc(GMEM_ZEROINIT, bytes)); }

bool IsLead(char c) { return IsDBCSLeadByte(static_cast<BYTE>(c)) != 0; }

}  // namespace

DbcsString::~DbcsString() { Clear(); }

// Leaves all four members empty, so a later Assign or the destructor finds nothing to free.
int32_t DbcsString::Clear() {
  if (buffer_ != nullptr) GlobalFree(buffer_);
  buffer_ = nullptr;
  text_ = nullptr;
  characterCount_ = 0;
  byteLength_ = 0;
  return 1;
}

int32_t DbcsString::Assign(LPCSTR text) {
  const int length = lstrlenA(text);
  // An empty or missing text frees any old block and answers 0, just as a failure does.
  if (length == 0) {
    Clear();
    return 0;
  }
  // The copy is made before the old block goes, so a text inside it stays readable.
  LPSTR block = AllocateText(static_cast<SIZE_T>(length) + 1);
  if (block == nullptr || lstrcpyA(block, text) == nullptr) {
    if (block != nullptr) GlobalFree(block);
    Clear();
    return 0;
  }
  Clear();
  buffer_ = block;
  text_ = block;
  UpdateByteLength();
  CountCharacters();
  return 1;
}

int32_t DbcsString::AssignFrom(const DbcsString& other) {
  // Self-assignment keeps the text, because calling Clear first would free the very block Assign
  // reads from.
  if (&other == this) return text_ != nullptr ? 1 : 0;
  Clear();
  return Assign(other.text_);
}

int32_t DbcsString::Append(LPCSTR text) {
  if (text_ == nullptr) return Assign(text);
  const int length = lstrlenA(text);
  if (length == 0) return 0;
  // byteLength_ already counts the terminator, so the block is old bytes plus new plus one.
  // Example: "ab" (3) with "cd" gives 5 bytes.
  LPSTR block = AllocateText(static_cast<SIZE_T>(byteLength_) + static_cast<SIZE_T>(length));
  if (block == nullptr) return 0;
  // On failure only the new block is freed, so the old text stays untouched.
  if (lstrcpyA(block, text_) == nullptr || lstrcatA(block, text) == nullptr) {
    GlobalFree(block);
    return 0;
  }
  GlobalFree(buffer_);
  buffer_ = block;
  text_ = block;
  UpdateByteLength();
  CountCharacters();
  return 1;
}

int32_t DbcsString::Right(DbcsString& target, uint32_t n) const {
  // Example: with 5 characters and n = 2, this takes two characters from position 4.
  if (n > static_cast<uint32_t>(characterCount_)) return 0;
  return Mid(target, characterCount_ - static_cast<int32_t>(n) + 1, static_cast<int32_t>(n));
}

int32_t DbcsString::Mid(DbcsString& target, int32_t position, int32_t count) const {
  if (text_ == nullptr || position < 1 || count < 1) return 0;
  // The byte length without the terminator.
  const int32_t length = byteLength_ - 1;
  // A part never holds more bytes than the whole text, however large the count.
  const int64_t room = count < length / 2 + 1 ? 2 * static_cast<int64_t>(count) : length;
  LPSTR work = AllocateText(static_cast<SIZE_T>(room) + 1);
  if (work == nullptr) {
    target.Clear();
    return 0;
  }
  int32_t at = 0;
  // Skips position - 1 characters. A lead byte in the last place is taken alone, as
  // CountCharacters does not do.
  for (int32_t skipped = 1; skipped < position && at < length; ++skipped) {
    at += IsLead(text_[at]) && at + 1 < length ? 2 : 1;
  }
  int32_t out = 0;
  for (int32_t taken = 0; taken < count && at < length; ++taken) {
    // A lead byte and its trail byte are copied together, so a character is never split.
    if (IsLead(text_[at]) && at + 1 < length) work[out++] = text_[at++];
    work[out++] = text_[at++];
  }
  // When nothing was taken, work is empty, so Assign clears the target and answers 0.
  const int32_t result = target.Assign(work);
  GlobalFree(work);
  return result;
}

int32_t DbcsString::EqualsText(LPCSTR text, int32_t caseFlag) const {
  const LPCSTR mine = text_ != nullptr ? text_ : "";
  const LPCSTR theirs = text != nullptr ? text : "";
  const int order = caseFlag == 1 ? lstrcmpiA(mine, theirs) : lstrcmpA(mine, theirs);
  return order == 0 ? 1 : 0;
}

int32_t DbcsString::Equals(const DbcsString& other, int32_t caseFlag) const {
  return EqualsText(other.text_, caseFlag);
}

int32_t DbcsString::MidEquals(const DbcsString& other, int32_t position, int32_t count,
                              int32_t caseFlag) const {
  DbcsString part;
  // A cut that fails or comes out empty answers 0 without comparing.
  if (Mid(part, position, count) == 0) return 0;
  return part.Equals(other, caseFlag);
}

int32_t DbcsString::MidEqualsText(LPCSTR text, int32_t position, int32_t count,
                                  int32_t caseFlag) const {
  DbcsString other;
  // A missing or empty text leaves other empty, and Mid never answers 1 with an empty part, so
  // such a text always answers 0.
  other.Assign(text);
  return MidEquals(other, position, count, caseFlag);
}

void DbcsString::CountCharacters() {
  int32_t count = 0;
  // A lead byte counts as two bytes. The loop stops at the terminator or at byteLength_, whichever
  // comes first.
  for (int32_t at = 0; at < byteLength_ && text_[at] != '\0'; ++count) {
    at += IsLead(text_[at]) ? 2 : 1;
  }
  characterCount_ = count;
}

// Includes the terminator, so any assigned text gives at least 2.
void DbcsString::UpdateByteLength() { byteLength_ = text_ != nullptr ? lstrlenA(text_) + 1 : 0; }
