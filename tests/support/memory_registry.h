// The tests' registry: the platform's contract in memory, for the unit tests and the fuzz
// targets of the routines that run over Registry.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "registry/registry.h"

namespace kw {

// An in-memory registry with the platform's contract, for tests: key names compare without
// regard to ASCII case, missing keys along a path are created, a value of any type is replaced.
// It can be told to refuse opening or writing, and it records what was asked of it.
class MemoryRegistry final : public Registry {
 public:
  struct Value {
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
  };

  RegStatus CreateKey(KeyHandle root, const std::string& subKey, std::uint32_t access,
                      KeyHandle* result) override;
  RegStatus SetValue(KeyHandle key, const std::string& name, std::uint32_t type,
                     const std::uint8_t* data, std::uint32_t size) override;
  RegStatus CloseKey(KeyHandle key) override;

  // Failures to report instead of doing the work; 0 means work normally.
  RegStatus refuseCreate = 0;
  RegStatus refuseSet = 0;

  // Whether the key at `path` ("HKLM\\A\\B") exists.
  [[nodiscard]] bool KeyExists(const std::string& path) const;
  // The value `name` of key `path`, or nullptr.
  [[nodiscard]] const Value* Find(const std::string& path, const std::string& name) const;
  void Put(const std::string& path, const std::string& name, Value value);

  [[nodiscard]] std::size_t OpenHandles() const { return open_.size(); }
  std::uint32_t lastAccess = 0;
  int closeCalls = 0;
  int badCloses = 0;  // closes of a handle that was not open

 private:
  static std::string Fold(const std::string& path);
  std::map<std::string, std::map<std::string, Value>> keys_;  // folded path -> folded name -> value
  std::map<KeyHandle, std::string> open_;                     // handle -> folded path
  KeyHandle next_ = 0x1000;
};

}  // namespace kw
