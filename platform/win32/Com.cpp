/*
 * Turns a ProgID into an automation object and reaches its members by name, but only while the
 * calling thread's initialisation count is above zero. The free functions pass the caller's
 * argument list to the object's virtual members as a span. Any refusal comes back as a null
 * object, false or an empty Variant.
 */
#include "platform/win32/Com.h"

#include "platform/base/AsciiCase.h"
#include "platform/win32/ComClasses.h"

namespace {

// The count behind CoInitialize and CoUninitialize; each thread has its own, so objects made on
// one thread depend on that thread's calls only.
thread_local int initialisations = 0;

}  // namespace

// The post-increment compares the old value, so only the call that finds 0 answers S_OK.
HRESULT CoInitialize(LPVOID /*pvReserved*/) { return initialisations++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
  // The guard keeps the count from going below zero, so an unmatched call cannot stop a later
  // CoInitialize from answering S_OK.
  if (initialisations > 0) --initialisations;
}

namespace com {

ObjectRef CreateObject(std::string_view progId) {
  // Checked before the ProgID, so even a known ProgID gives null on a thread with no open
  // CoInitialize.
  if (initialisations == 0) return nullptr;
  if (EqualsIgnoringAsciiCase(progId, "VBScript.RegExp")) return CreateRegExpObject();
  if (EqualsIgnoringAsciiCase(progId, "Adodb.Stream")) return CreateStreamObject();
  return nullptr;
}

bool PutProperty(const ObjectRef& object, std::string_view name, const Variant& value) {
  return object && object->PutProperty(name, value);
}

Variant GetProperty(const ObjectRef& object, std::string_view name,
                    std::initializer_list<Variant> args) {
  Variant result;
  // A failed read drops whatever the object may have put in result and answers a default Variant
  // instead.
  if (!object || !object->GetProperty(name, std::span(args.begin(), args.size()), result)) {
    return {};
  }
  return result;
}

Variant CallMethod(const ObjectRef& object, std::string_view name,
                   std::initializer_list<Variant> args) {
  Variant result;
  // As with GetProperty, a false answer from the object discards its result.
  if (!object || !object->CallMethod(name, std::span(args.begin(), args.size()), result)) {
    return {};
  }
  return result;
}

}  // namespace com
