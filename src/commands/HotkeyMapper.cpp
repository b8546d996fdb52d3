/*
 * Tracks, for each action name, a key and modifier pair, an id from a pool, and whether the
 * backend accepted it. Release keeps the pool and the backend in step by unregistering the entry
 * and freeing its id; Set, Remove and the destructor all go through it. Register and Unregister
 * are the only calls to the backend. Entries stay unregistered until RegisterAll or
 * RetryUnregistered runs.
 */
#include "commands/HotkeyMapper.h"

namespace commands {

HotkeyMapper::~HotkeyMapper() {
  // Every entry is released, so the backend sees each hotkey unregistered before the mapper goes.
  for (auto& [name, atom] : entries_) Release(atom);
}

bool HotkeyMapper::Set(const std::wstring& name, std::uint32_t key, std::uint32_t modifiers) {
  affinity_.Check("HotkeyMapper");
  // The old id is freed and its registration dropped first, so the new entry may get the same id
  // back.
  Remove(name);
  HotkeyAtom& atom = entries_[name];
  atom.key_ = key;
  atom.modifiers_ = modifiers;
  // With key 0 the entry keeps id 0, and Register skips it.
  if (key == 0) return false;
  atom.id_ = AllocateId();
  return atom.id_ != 0;
}

void HotkeyMapper::Remove(const std::wstring& name) {
  auto it = entries_.find(name);
  if (it == entries_.end()) return;
  Release(it->second);
  entries_.erase(it);
}

HotkeyAtom& HotkeyMapper::GetOrAdd(const std::wstring& name) { return entries_[name]; }

int HotkeyMapper::RegisterAll() {
  affinity_.Check("HotkeyMapper");
  int count = 0;
  for (auto& [name, atom] : entries_) count += Register(atom) ? 1 : 0;
  return count;
}

void HotkeyMapper::RetryUnregistered() {
  affinity_.Check("HotkeyMapper");
  for (auto& [name, atom] : entries_) {
    if (!atom.registered_) Register(atom);
  }
}

int HotkeyMapper::CountRegistered() const {
  int count = 0;
  for (const auto& [name, atom] : entries_) count += atom.registered_ ? 1 : 0;
  return count;
}

void HotkeyMapper::UnregisterAll() {
  for (auto& [name, atom] : entries_) Unregister(atom);
}

bool HotkeyMapper::FindNameById(int id, std::wstring& name) const {
  affinity_.Check("HotkeyMapper");
  name.clear();
  // Id 0 is never allocated, so it can match no entry.
  if (id == 0) return false;
  for (const auto& [entryName, atom] : entries_) {
    if (atom.id_ == id) {
      name = entryName;
      return true;
    }
  }
  return false;
}

bool HotkeyMapper::Register(HotkeyAtom& atom) {
  if (atom.id_ == 0) return false;
  // A registered entry is dropped from the backend before it is registered again.
  if (atom.registered_) Unregister(atom);
  atom.registered_ = backend_.Register(atom.id_, atom.key_, atom.modifiers_);
  return atom.registered_;
}

void HotkeyMapper::Unregister(HotkeyAtom& atom) {
  if (atom.id_ != 0 && atom.registered_) backend_.Unregister(atom.id_);
  atom.registered_ = false;
}

void HotkeyMapper::Release(HotkeyAtom& atom) {
  Unregister(atom);
  usedIds_.erase(atom.id_);
  atom.id_ = 0;
}

int HotkeyMapper::AllocateId() {
  // The lowest free id wins: with 0xC000 and 0xC001 taken and 0xC000 then released, the next id is
  // 0xC000. There are 0x4000 ids in all, and 0 comes back when every one is used.
  for (int id = kFirstHotkeyId; id <= kLastHotkeyId; ++id) {
    if (usedIds_.insert(id).second) return id;
  }
  return 0;
}

}  // namespace commands
