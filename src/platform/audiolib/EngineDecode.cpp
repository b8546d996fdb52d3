// Decoding a block of a channel, with the work that belongs to the moment a
// frame is decoded: position syncs, instrument syncs, the end and its loop,
// the DSPs and effects.
#include <algorithm>
#include <cmath>

#include "platform/audiolib/EngineState.h"

namespace audiolib::detail {

// Resets both end flags and bumps seekSerial, which is how a DecodeBlock loop in progress sees
// that a procedure moved the decoder. The fired ids are kept only when the seek lands on the frame
// where they fired, so those position syncs do not fire a second time there.
void SeekSource(Channel& ch, uint64_t frame) {
  QVA_CHECK(ch.lock.HeldByMe());
  ch.decPos = frame;
  ch.decEnded = false;
  ch.ended = false;
  ++ch.seekSerial;
  if (frame != ch.firedAt) {
    ch.firedAt = ~uint64_t{0};
    ch.firedIds.clear();
  }
}

namespace {

void ApplyDsp(Channel& ch, float* buf, size_t frames) {
  if (ch.dsps.empty() || frames == 0) return;
  // The copy is taken once per block, so a DSP added by a procedure only runs from the next block
  // on.
  auto dsps = ch.dsps;  // a procedure may remove itself
  for (auto& d : dsps) {
    if (d->removed || ch.dead) continue;
    if (d->reverb) {
      d->reverb->Process(buf, frames);
    } else {
      // The previous value is restored afterwards, so a nested call on another channel leaves the
      // outer channel's mark intact.
      Channel* saved = t_mixChannel;
      t_mixChannel = &ch;
      // The length is in bytes, not frames: 512 stereo frames give 512 * 2 * 4 = 4096.
      d->proc(d->id, ch.handle, buf, uint32_t(frames * ch.chans * sizeof(float)), d->user);
      t_mixChannel = saved;
    }
  }
}

}  // namespace

size_t DecodeBlock(Channel& ch, float* out, size_t want, std::vector<Segment>& segs,
                   std::vector<RingEvent>& evs, SyncDelivery delivery) {
  QVA_CHECK(ch.lock.HeldByMe());
  const bool direct = delivery == SyncDelivery::Direct;
  const uint32_t C = ch.chans;
  const uint32_t bpf = ch.BytesPerFrame();
  size_t produced = 0;
  int emptyWraps = 0;
  // The block's first segment maps offset 0 of out to the decode position it starts from.
  segs.push_back({0, ch.decPos});
  std::vector<RowNote> notes;
  while (produced < want && !ch.dead && !ch.decEnded) {
    const uint64_t serial = ch.seekSerial;
    const uint64_t pos = ch.decPos;
    size_t limit = want - produced;

    uint64_t nextSync = ~uint64_t{0};
    bool hasInst = false;
    std::vector<std::shared_ptr<SyncEntry>> due;
    {
      std::lock_guard<std::mutex> g(ch.syncMutex);
      for (auto& s : ch.syncs) {
        if (s->removed) continue;
        if (s->Base() == kSyncMusicInst) hasInst = true;
        if (s->Base() != kSyncPos) continue;
        // param holds a byte position. Dividing it by the bytes per frame gives its frame: 8000 /
        // 8 = 1000.
        uint64_t at = s->param / bpf;
        if (at == pos) {
          // A sync already recorded as fired at this very position is skipped. A block that stops
          // on a sync and the next block that starts there therefore fire it only once.
          bool fired = ch.firedAt == pos && std::find(ch.firedIds.begin(), ch.firedIds.end(),
                                                      s->id) != ch.firedIds.end();
          if (!fired) due.push_back(s);
        } else if (at > pos) {
          nextSync = std::min(nextSync, at);
        }
      }
    }
    bool moved = false;
    for (auto& s : due) {
      if (ch.firedAt != pos) {
        ch.firedAt = pos;
        ch.firedIds.clear();
      }
      ch.firedIds.push_back(s->id);
      if (s->Mix() || direct) {
        CallMix(ch, s, 0);
      } else if (!s->Once() || !s->queued.exchange(true)) {
        evs.push_back({produced, EventKind::HeardSync, s});
      }
      // A procedure that seeked or freed the channel ends this round. The syncs still due are
      // re-examined from the new position.
      if (ch.seekSerial != serial || ch.dead) {
        moved = true;
        break;
      }
    }
    if (moved) {
      segs.push_back({produced, ch.decPos});
      continue;
    }
    // This stops the read at the next position sync. For example, pos 1000, nextSync 1200 and
    // limit 512 give 200. With no sync ahead, the difference is huge and limit stays as it is.
    if (nextSync - pos < limit) limit = size_t(nextSync - pos);

    if (hasInst && ch.src->IsTracker()) {
      limit = std::min(limit, ch.src->RowSliceFrames());
      if (ch.src->PollRow(notes)) {
        for (auto& s : SyncsOf(ch, kSyncMusicInst)) {
          // The low 16 bits select the instrument and the high 16 a note, where 0xFFFF means any
          // note. Notes arrive one-based and are handed on zero-based above the volume.
          uint32_t inst = uint32_t(s->param & 0xFFFF);
          uint32_t noteFilter = uint32_t((s->param >> 16) & 0xFFFF);
          for (auto& n : notes) {
            if (n.instrument != inst) continue;
            if (noteFilter != 0xFFFF && noteFilter != n.note - 1) continue;
            CallMix(ch, s, ((n.note - 1) << 16) | n.volume);
          }
        }
        if (ch.seekSerial != serial || ch.dead) {
          segs.push_back({produced, ch.decPos});
          continue;
        }
      }
    }

    size_t k = ch.src->Read(out + produced * C, limit);
    if (k > 0) {
      if (ch.opusGainDb != 0) {
        // Decibels become a linear factor here: -6 dB gives about 0.501.
        float g = std::pow(10.0f, ch.opusGainDb / 20.0f);
        for (size_t i = 0; i < k * C; ++i) out[produced * C + i] *= g;
      }
      produced += k;
      ch.decPos = pos + k;
      emptyWraps = 0;
      continue;
    }

    // The end of the data: its true length is known now.
    if (ch.length != pos) {
      // The frame where Read first returned nothing is taken as the length.
      ch.length = pos;
      ch.src->SetLengthFrames(pos);
    }
    for (auto& s : SyncsOf(ch, kSyncEnd)) {
      if (s->Mix() || direct) {
        CallMix(ch, s, 0);
        if (ch.seekSerial != serial || ch.dead) break;
      }
    }
    if (ch.dead) break;
    if (ch.seekSerial != serial) {
      segs.push_back({produced, ch.decPos});
      continue;
    }
    if (!direct) evs.push_back({produced, EventKind::End, nullptr});
    // At most two wraps in a row that yield no frames are allowed, so an empty source cannot spin
    // forever. Any frames read reset the count.
    if ((ch.flags & kLoop) && emptyWraps++ < 2 && ch.src->Seek(0)) {
      SeekSource(ch, 0);
      segs.push_back({produced, 0});
      continue;
    }
    ch.decEnded = true;
    if (!direct) evs.push_back({produced, EventKind::Stop, nullptr});
  }
  // DSPs run once over the whole block, after every loop wrap and seek in it.
  ApplyDsp(ch, out, produced);
  return produced;
}

}  // namespace audiolib::detail
