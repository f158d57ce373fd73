#pragma once
// A zero-terminated code page 936 text in a global memory block that counts, cuts and
// compares by characters: a double-byte character counts once and is never split, whatever
// its second byte is. Paths are held in it so that a second byte 0x5C is never taken for "\".

#include <cstdint>

#include "platform/win32/GlobalMemory.h"
#include "platform/win32/Types.h"

class DbcsString {
 public:
  DbcsString() = default;
  ~DbcsString();
  DbcsString(const DbcsString&) = delete;
  DbcsString& operator=(const DbcsString&) = delete;

  // 1; the text is empty.
  int32_t Clear();
  // 1 when the text was copied; 0 for a missing or empty text or when memory ran out, and
  // the object is then empty. The text may lie in this object's own block.
  int32_t Assign(LPCSTR text);
  // As Assign with the other's text.
  int32_t AssignFrom(const DbcsString& other);
  // 1 when the text was appended; 0 for an empty text or when memory ran out, the object
  // then unchanged.
  int32_t Append(LPCSTR text);
  // 1 when target received the last n characters; 0 when n exceeds the character count
  // (target left alone) or nothing came.
  int32_t Right(DbcsString& target, uint32_t n) const;
  // 1 when target received a non-empty text of up to `count` characters from the character
  // at `position` (from 1); a run past the end stops at the end. 0 otherwise: for an empty
  // object, a position below 1 or a count below 1 the target is left alone, for a result
  // without characters it is emptied.
  int32_t Mid(DbcsString& target, int32_t position, int32_t count) const;
  // Case flag 1 ignores the case of A-Z and a-z; any other value compares exactly. An empty
  // object equals only an empty or missing text.
  int32_t EqualsText(LPCSTR text, int32_t caseFlag) const;
  int32_t Equals(const DbcsString& other, int32_t caseFlag) const;
  int32_t MidEquals(const DbcsString& other, int32_t position, int32_t count,
                    int32_t caseFlag) const;
  int32_t MidEqualsText(LPCSTR text, int32_t position, int32_t count, int32_t caseFlag) const;
  void CountCharacters();
  void UpdateByteLength();

  HGLOBAL Buffer() const { return buffer_; }
  // Null when empty.
  LPSTR Text() const { return text_; }
  int32_t CharacterCount() const { return characterCount_; }
  // Bytes including the terminator; 0 when empty.
  int32_t ByteLength() const { return byteLength_; }

 private:
  HGLOBAL buffer_ = nullptr;
  LPSTR text_ = nullptr;
  int32_t characterCount_ = 0;
  int32_t byteLength_ = 0;
};
