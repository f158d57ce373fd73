#pragma once
// The packed 26,564-byte task-parameter record that describes one download to the engine:
// address, referrer, cookies, file name, save directory (UTF-16LE texts) and three switches.

#include <cstdint>
#include <optional>

#include "engine/RecordBuilder.h"
#include "platform/text/Text.h"

// The text in UTF-16LE with its two-byte terminator; empty when the text is empty or cannot
// be converted. Code page 0 is the system ANSI code page.
text::Bytes AnsiToUtf16Bytes(const text::Text& text, std::int32_t codePage = 0);
// The UTF-16LE bytes up to the first zero code unit (or their end) in the code page.
text::Text Utf16BytesToAnsi(const text::Bytes& bytes, std::int32_t codePage = 0);

class TaskParamRecord {
 public:
  static constexpr std::int32_t kRecordSize = 26564;

  TaskParamRecord() = default;
  virtual ~TaskParamRecord();
  TaskParamRecord(const TaskParamRecord& other) = default;
  TaskParamRecord& operator=(const TaskParamRecord&) = delete;

  // Replaces any earlier record by a new one; answers its address, 0 when it cannot be made.
  virtual RecordAddress Build(const text::Text& url = {}, const text::Text& referer = {},
                              const text::Text& cookies = {}, const text::Text& fileName = {},
                              const text::Text& savePath = {}, bool originOnly = false,
                              bool noAutoRename = false, bool resume = true);
  virtual void Release();
  virtual RecordAddress Address() const;

  // Without a value: the field's text (empty without a record). With a value: writes it and
  // answers "1", or "0" when there is no record.
  virtual text::Text Url(const std::optional<text::Text>& value = std::nullopt);
  virtual text::Text Referer(const std::optional<text::Text>& value = std::nullopt);
  virtual text::Text Cookies(const std::optional<text::Text>& value = std::nullopt);
  virtual text::Text FileName(const std::optional<text::Text>& value = std::nullopt);
  virtual text::Text SavePath(const std::optional<text::Text>& value = std::nullopt);
  // Without a value: the switch (false without a record). With a value: writes it and
  // answers whether the record had the field.
  virtual bool OriginOnly(std::optional<bool> value = std::nullopt);
  virtual bool NoAutoRename(std::optional<bool> value = std::nullopt);
  virtual bool Resume(std::optional<bool> value = std::nullopt);

  void Teardown();

  RecordBuilder Builder;

 private:
  text::Text TextField(const text::Text& field, const std::optional<text::Text>& value);
  bool SwitchField(const text::Text& field, std::optional<bool> value);
};
