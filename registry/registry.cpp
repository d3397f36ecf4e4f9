#include "registry/registry.h"

namespace kw {

KeyHandle RegOpenKeyForWrite(Registry& registry, const AnsiCodec& codec, KeyHandle hRootKey,
                             StringView SubKeyPath) {
  KeyHandle key = 0;
  const RegStatus status =
      registry.CreateKey(hRootKey, codec.ToAnsi(SubKeyPath), kKeyAllAccess, &key);
  // Whatever a failed call left in the handle is not a key.
  return status == kErrorSuccess ? key : 0;
}

RegStatus RegWriteString(Registry& registry, const AnsiCodec& codec, KeyHandle hKey,
                         StringView SubKeyName, StringView KeyValue) {
  // REG_SZ data ends with its NUL: programs that read the value may rely on it. The size is
  // the converted text's byte length, so a double-byte code page loses nothing.
  const std::string data = codec.ToAnsi(KeyValue);
  const auto size = static_cast<std::uint32_t>(data.size() + 1);
  return registry.SetValue(hKey, codec.ToAnsi(SubKeyName), kRegSz,
                           reinterpret_cast<const std::uint8_t*>(data.c_str()), size);
}

}  // namespace kw
