// The handle table of the WinHTTP layer, its error code and the text helpers its files share.

#include <map>
#include <mutex>

#include "platform/win32/CodePage.h"
#include "platform/win32/WinHttpObjects.h"

namespace winhttp {
namespace {

// Each thread sees only the code of its own latest failing call.
thread_local DWORD lastError = 0;

struct HandleTable {
  std::mutex mutex;
  std::map<std::uintptr_t, std::shared_ptr<Object>> entries;
  // Ids start at 0x10 and grow by 4 (0x10, 0x14 and so on), so a handle is never null.
  std::uintptr_t next = 0x10;
};

HandleTable& Handles() {
  static HandleTable table;
  return table;
}

}  // namespace

void SetLastError(DWORD error) { lastError = error; }

BOOL Fail(DWORD error) {
  lastError = error;
  return FALSE;
}

HINTERNET FailHandle(DWORD error) {
  lastError = error;
  return nullptr;
}

std::u16string_view WideView(LPCWSTR text) {
  if (text == nullptr) return {};
  return std::u16string_view(text);
}

std::string ToAnsi(std::u16string_view wide) { return Utf16ToAnsi(wide); }

// The first call measures the UTF-8 length and the second fills the string. A conversion failure
// answers an empty text.
std::string ToUtf8(std::u16string_view wide) {
  if (wide.empty()) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                 nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

// Refuses controls, the blank, DEL, bytes outside ASCII and the separators listed, so it accepts
// only token bytes for verbs and header names.
bool IsTokenByte(unsigned char c) {
  if (c <= 0x20 || c >= 0x7F) return false;
  return std::string_view("()<>@,;:\\\"/[]?={}").find(static_cast<char>(c)) ==
         std::string_view::npos;
}

// The destructor runs before the easy and multi members are destroyed, so the removal still finds
// both handles.
Request::~Request() { Detach(); }

void Request::Detach() {
  if (added && multi && easy) curl_multi_remove_handle(multi.get(), easy.get());
  added = false;
}

HINTERNET AddHandle(std::shared_ptr<Object> object) {
  HandleTable& table = Handles();
  std::lock_guard<std::mutex> lock(table.mutex);
  std::uintptr_t id = table.next;
  table.next += 4;  // never reused, so a stale handle stays stale
  table.entries.emplace(id, std::move(object));
  return reinterpret_cast<HINTERNET>(id);
}

// The answer is a shared copy, so the object stays alive while the caller uses it even if another
// thread closes the handle.
std::shared_ptr<Object> FindObject(HINTERNET handle) {
  HandleTable& table = Handles();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.entries.find(reinterpret_cast<std::uintptr_t>(handle));
  if (it == table.entries.end()) return nullptr;
  return it->second;
}

std::shared_ptr<Object> RemoveHandle(HINTERNET handle) {
  HandleTable& table = Handles();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.entries.find(reinterpret_cast<std::uintptr_t>(handle));
  if (it == table.entries.end()) return nullptr;
  std::shared_ptr<Object> object = std::move(it->second);
  table.entries.erase(it);
  return object;
}

}  // namespace winhttp

BOOL WinHttpCloseHandle(HINTERNET hInternet) {
  // The object goes when this answer is dropped, outside the table's lock, unless a child
  // still holds it.
  if (!winhttp::RemoveHandle(hInternet)) return winhttp::Fail(ERROR_INVALID_HANDLE);
  return TRUE;
}

// Reads this thread's code; a later successful call does not clear it.
DWORD WinHttpGetLastError() { return winhttp::lastError; }
