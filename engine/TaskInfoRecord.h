#pragma once
// The packed 1,429-byte task-information record that the engine fills with a task's state,
// sizes, progress and speeds. Each accessor reads its field without a value and writes it
// with one, answering 1 (or "1", 1.0, true) when the record had the field.

#include <cstdint>
#include <optional>

#include "engine/RecordBuilder.h"
#include "platform/text/Text.h"

class TaskInfoRecord {
 public:
  static constexpr std::int32_t kRecordSize = 1429;

  TaskInfoRecord() = default;
  virtual ~TaskInfoRecord();
  TaskInfoRecord(const TaskInfoRecord& other) = default;
  TaskInfoRecord& operator=(const TaskInfoRecord&) = delete;

  // Replaces any earlier record by a new one (state 2, all else zero); 0 when it cannot be made.
  virtual RecordAddress Build();
  virtual void Release();
  virtual RecordAddress Address() const;

  virtual std::int32_t State(std::optional<std::int32_t> value = std::nullopt);
  virtual std::int32_t FailCode(std::optional<std::int32_t> value = std::nullopt);
  virtual text::Text FileName(const std::optional<text::Text>& value = std::nullopt);
  virtual std::int64_t TotalSize(std::optional<std::int64_t> value = std::nullopt);
  virtual std::int64_t Downloaded(std::optional<std::int64_t> value = std::nullopt);
  virtual float Progress(std::optional<float> value = std::nullopt);
  virtual std::int32_t SourceCount(std::optional<std::int32_t> value = std::nullopt);
  virtual std::int32_t UsableSourceCount(std::optional<std::int32_t> value = std::nullopt);
  virtual std::int64_t P2PBytes(std::optional<std::int64_t> value = std::nullopt);
  virtual std::int64_t OriginBytes(std::optional<std::int64_t> value = std::nullopt);
  virtual std::int64_t MirrorBytes(std::optional<std::int64_t> value = std::nullopt);
  virtual std::int32_t Speed(std::optional<std::int32_t> value = std::nullopt);
  virtual std::int32_t SpeedP2S(std::optional<std::int32_t> value = std::nullopt);
  virtual std::int32_t SpeedP2P(std::optional<std::int32_t> value = std::nullopt);
  virtual bool OriginUsable(std::optional<bool> value = std::nullopt);
  virtual std::int32_t CreatingFile(std::optional<std::int32_t> value = std::nullopt);

  void Teardown();

  RecordBuilder Builder;

 private:
  std::int32_t Int32Field(const text::Text& field, std::optional<std::int32_t> value);
  std::int64_t Int64Field(const text::Text& field, std::optional<std::int64_t> value);
};
