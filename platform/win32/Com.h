#pragma once
// Automation objects by late binding: a thread initialises COM, makes an object from its
// ProgID and reaches its properties and methods by name. Every failure is quiet: an unknown
// ProgID gives no object, and an unknown member, a bad argument or a missing object gives an
// empty value and a false answer.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "platform/win32/Types.h"
#include "platform/win32/Variant.h"

using HRESULT = std::int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;

// Counted per thread: the first call answers S_OK, each further one S_FALSE, and each needs
// its CoUninitialize. Objects can only be made while the count is above zero.
HRESULT CoInitialize(LPVOID pvReserved);
// One call less; extra calls are ignored.
void CoUninitialize();

namespace com {

// What an automation object offers. Member names compare ignoring the case of ASCII letters.
class Dispatch {
 public:
  virtual ~Dispatch() = default;
  // A property read, with arguments for an indexed one such as "Item".
  virtual bool GetProperty(std::string_view name, std::span<const Variant> args,
                           Variant& result) = 0;
  virtual bool PutProperty(std::string_view name, const Variant& value) = 0;
  virtual bool CallMethod(std::string_view name, std::span<const Variant> args,
                          Variant& result) = 0;
};

// Null when the ProgID is not known or COM is not initialised on this thread.
ObjectRef CreateObject(std::string_view progId);

bool PutProperty(const ObjectRef& object, std::string_view name, const Variant& value);
Variant GetProperty(const ObjectRef& object, std::string_view name,
                    std::initializer_list<Variant> args = {});
Variant CallMethod(const ObjectRef& object, std::string_view name,
                   std::initializer_list<Variant> args = {});

}  // namespace com
