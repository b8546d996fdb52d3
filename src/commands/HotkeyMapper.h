// The global hotkeys of named actions: one entry per action name with the
// stored key and modifiers, the id it is registered under and whether the
// backend accepted it.
//
// Owned and used by the control thread only (the backend it talks to lives
// on that thread). Ids come from 0xC000 up; a freed id is used again.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "core/ThreadAffinity.h"
#include "platform/hotkeys/HotkeyBackend.h"

namespace commands {

inline constexpr int kFirstHotkeyId = 0xC000;
inline constexpr int kLastHotkeyId = 0xFFFF;

class HotkeyMapper;

// One hotkey: released (unregistered, id freed) when its entry goes.
class HotkeyAtom {
 public:
  HotkeyAtom() = default;
  HotkeyAtom(const HotkeyAtom&) = delete;
  HotkeyAtom& operator=(const HotkeyAtom&) = delete;

  int GetId() const { return id_; }
  std::uint32_t Key() const { return key_; }
  std::uint32_t Modifiers() const { return modifiers_; }
  bool Registered() const { return registered_; }

 private:
  friend class HotkeyMapper;
  int id_ = 0;  // 0: none
  std::uint32_t key_ = 0;
  std::uint32_t modifiers_ = 0;
  bool registered_ = false;
};

class HotkeyMapper {
 public:
  explicit HotkeyMapper(hotkeys::HotkeyBackend& backend) : backend_(backend) {}
  ~HotkeyMapper();
  HotkeyMapper(const HotkeyMapper&) = delete;
  HotkeyMapper& operator=(const HotkeyMapper&) = delete;

  // Replaces the name's entry with a fresh one for key and modifiers and
  // gives it an id. False for key 0 or when no id is free; the fresh entry
  // stays either way (ReadHotkeys removes it).
  bool Set(const std::wstring& name, std::uint32_t key, std::uint32_t modifiers);
  void Remove(const std::wstring& name);
  HotkeyAtom& GetOrAdd(const std::wstring& name);

  // Registers every entry; returns how many the backend accepted.
  int RegisterAll();
  void RetryUnregistered();
  int CountRegistered() const;
  void UnregisterAll();
  std::size_t Size() const { return entries_.size(); }

  // The first name, in name order, registered under id.
  bool FindNameById(int id, std::wstring& name) const;

 private:
  bool Register(HotkeyAtom& atom);
  void Unregister(HotkeyAtom& atom);
  void Release(HotkeyAtom& atom);
  int AllocateId();

  hotkeys::HotkeyBackend& backend_;
  std::map<std::wstring, HotkeyAtom> entries_;
  std::set<int> usedIds_;
  core::ThreadAffinity affinity_;
};

}  // namespace commands
