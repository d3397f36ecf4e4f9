#include "tests/support/memory_registry.h"

#include <cctype>

namespace kw {

// Each byte goes to toupper as unsigned char, so bytes above 0x7F never reach it as negative
// values.
std::string MemoryRegistry::Fold(const std::string& path) {
  std::string out = path;
  for (char& c : out) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

RegStatus MemoryRegistry::CreateKey(KeyHandle root, const std::string& subKey, std::uint32_t access,
                                    KeyHandle* result) {
  // The access is recorded before any refusal, so a test sees it even when the create is refused.
  lastAccess = access;
  if (refuseCreate != 0) {
    return refuseCreate;
  }
  std::string path;
  // Only kHKeyLocalMachine or a handle from an earlier CreateKey can be a root; the "HKLM" prefix
  // is already in folded form.
  if (root == kHKeyLocalMachine) {
    path = "HKLM";
  } else if (auto it = open_.find(root); it != open_.end()) {
    path = it->second;
  } else {
    return 6;  // ERROR_INVALID_HANDLE
  }
  // Create every key along the path, as the platform does.
  std::size_t start = 0;
  while (start <= subKey.size()) {
    const std::size_t end = subKey.find('\\', start);
    // Example: "A\\B" gives "A" (start 0, end 1) and then "B" (substr with npos takes the rest),
    // so the path is "HKLM\\A\\B". Empty parts from doubled or trailing backslashes are skipped.
    const std::string part = subKey.substr(start, end == std::string::npos ? end : end - start);
    if (!part.empty()) {
      path += '\\';
      path += Fold(part);
      keys_[path];
    }
    if (end == std::string::npos) {
      break;
    }
    start = end + 1;
  }
  // This also makes the key exist when subKey is empty and the root's own path is reused.
  keys_[path];
  *result = next_++;
  open_[*result] = path;
  return kErrorSuccess;
}

RegStatus MemoryRegistry::SetValue(KeyHandle key, const std::string& name, std::uint32_t type,
                                   const std::uint8_t* data, std::uint32_t size) {
  auto it = open_.find(key);
  if (it == open_.end()) {
    return 6;  // ERROR_INVALID_HANDLE
  }
  if (refuseSet != 0) {
    return refuseSet;
  }
  // Any earlier value of the same folded name is replaced whatever its type; the size bytes at
  // data are copied.
  keys_[it->second][Fold(name)] = Value{type, std::vector<std::uint8_t>(data, data + size)};
  return kErrorSuccess;
}

RegStatus MemoryRegistry::CloseKey(KeyHandle key) {
  ++closeCalls;
  // erase returns 0 for a handle never issued or already closed.
  if (open_.erase(key) == 0) {
    ++badCloses;
    return 6;  // ERROR_INVALID_HANDLE
  }
  return kErrorSuccess;
}

bool MemoryRegistry::KeyExists(const std::string& path) const {
  return keys_.count(Fold(path)) != 0;
}

const MemoryRegistry::Value* MemoryRegistry::Find(const std::string& path,
                                                  const std::string& name) const {
  auto key = keys_.find(Fold(path));
  if (key == keys_.end()) {
    return nullptr;
  }
  auto value = key->second.find(Fold(name));
  return value == key->second.end() ? nullptr : &value->second;
}

void MemoryRegistry::Put(const std::string& path, const std::string& name, Value value) {
  const std::string folded = Fold(path);
  // Make the parents exist too, as a real tree would.
  for (std::size_t pos = folded.find('\\'); pos != std::string::npos;
       pos = folded.find('\\', pos + 1)) {
    // For "HKLM\\A\\B" this creates "HKLM" and "HKLM\\A" before the key itself.
    keys_[folded.substr(0, pos)];
  }
  keys_[folded][Fold(name)] = std::move(value);
}

}  // namespace kw
