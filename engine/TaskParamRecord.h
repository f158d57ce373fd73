#pragma once
// The packed 26,564-byte task-parameter record that describes one download to the engine:
// address, referrer, cookies, file name, save directory (UTF-16LE texts) and three switches.

#include <cstdint>
#include <optional>

#include "engine/RecordBuilder.h"
#include "platform/text/Text.h"

// The text in UTF-16LE with its two-byte terminator; empty when the text is empty or cannot
// be converted. Code page 0 is the system ANSI code page.
frame::Bytes AnsiToUtf16Bytes(const frame::Text& text, std::int32_t codePage = 0);
// The UTF-16LE bytes up to the first zero code unit (or their end) in the code page.
frame::Text Utf16BytesToAnsi(const frame::Bytes& bytes, std::int32_t codePage = 0);

class TaskParamRecord {
 public:
  static constexpr std::int32_t kRecordSize = 26564;

  TaskParamRecord() = default;
  virtual ~TaskParamRecord();
  TaskParamRecord(const TaskParamRecord& other) = default;
  TaskParamRecord& operator=(const TaskParamRecord&) = delete;

  // Replaces any earlier record by a new one; answers its address, 0 when it cannot be made.
  virtual RecordAddress Build(const frame::Text& url = {}, const frame::Text& referer = {},
                              const frame::Text& cookies = {}, const frame::Text& fileName = {},
                              const frame::Text& savePath = {}, bool originOnly = false,
                              bool noAutoRename = false, bool resume = true);
  virtual void Release();
  virtual RecordAddress Address() const;

  // Without a value: the field's text (empty without a record). With a value: writes it and
  // answers "1", or "0" when there is no record.
  virtual frame::Text Url(const std::optional<frame::Text>& value = std::nullopt);
  virtual frame::Text Referer(const std::optional<frame::Text>& value = std::nullopt);
  virtual frame::Text Cookies(const std::optional<frame::Text>& value = std::nullopt);
  virtual frame::Text FileName(const std::optional<frame::Text>& value = std::nullopt);
  virtual frame::Text SavePath(const std::optional<frame::Text>& value = std::nullopt);
  // Without a value: the switch (false without a record). With a value: writes it and
  // answers whether the record had the field.
  virtual bool OriginOnly(std::optional<bool> value = std::nullopt);
  virtual bool NoAutoRename(std::optional<bool> value = std::nullopt);
  virtual bool Resume(std::optional<bool> value = std::nullopt);

  void Teardown();

  RecordBuilder Builder;

 private:
  frame::Text TextField(const frame::Text& field, const std::optional<frame::Text>& value);
  bool SwitchField(const frame::Text& field, std::optional<bool> value);
};
