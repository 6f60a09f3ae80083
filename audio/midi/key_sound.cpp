#include "key_sound.h"

#include "mixer.h"

namespace spoolwave::audio {

namespace {

Command voiceCommand(CommandKind kind, std::uint32_t voice) {
    Command command;
    command.kind = kind;
    command.voice = voice;
    return command;
}

void setVolume_RT(Mixer& mixer, std::uint32_t voice, float volume) {
    Command command = voiceCommand(CommandKind::SetGains, voice);
    command.volume = volume;
    command.pan = mixer.pan_RT(voice);
    mixer.applyNow_RT(command);
}

void armLoopStartVolume_RT(Mixer& mixer, std::uint32_t voice, float volume) {
    Command command = voiceCommand(CommandKind::ArmLoopStartVolume, voice);
    command.volume = volume;
    mixer.applyNow_RT(command);
}

// Space: a playing tape stops at its start; otherwise it plays, from the top in once mode.
void playStop_RT(Mixer& mixer, std::uint32_t voice) {
    if (mixer.playing_RT(voice)) {
        mixer.applyNow_RT(voiceCommand(CommandKind::Pause, voice));
        Command seek = voiceCommand(CommandKind::Seek, voice);
        seek.frame = 0;
        mixer.applyNow_RT(seek);
        return;
    }
    Command play = voiceCommand(CommandKind::Play, voice);
    play.frame = mixer.loops_RT(voice) ? -1 : 0;
    mixer.applyNow_RT(play);
}

// M: the slider drops to 0 (and the mute mark is set), or the level comes back.
void mute_RT(Mixer& mixer, DeckMirror& mirror) {
    if (mirror.sliderUp) {
        setVolume_RT(mixer, mirror.voice, 0.0f);
        mirror.muteMark = true;
        mirror.sliderUp = false;
    } else {
        setVolume_RT(mixer, mirror.voice, mirror.level());
        mirror.muteMark = false;
        mirror.sliderUp = mirror.levelPermille >= 10;
    }
}

// J: an armed unmute is called off; otherwise a mute (or, while muted, an
// unmute) waits for the loop start.
void loopStart_RT(Mixer& mixer, DeckMirror& mirror) {
    if (mirror.unmuteArmed) {
        mirror.unmuteArmed = false;
        mixer.applyNow_RT(voiceCommand(CommandKind::DisarmLoopStartVolume, mirror.voice));
        return;
    }
    mirror.onePassArmed = false;
    mirror.unmuteArmed = mirror.muteMark;
    mirror.muteArmed = !mirror.muteMark;
    armLoopStartVolume_RT(mixer, mirror.voice, mirror.muteMark ? mirror.level() : 0.0f);
}

// K: an armed one pass is called off; a muted deck arms one.
void onePass_RT(Mixer& mixer, DeckMirror& mirror) {
    if (mirror.onePassArmed) {
        mirror.onePassArmed = false;
        mixer.applyNow_RT(voiceCommand(CommandKind::DisarmLoopStartVolume, mirror.voice));
        return;
    }
    if (!mirror.muteMark)
        return;
    mirror.unmuteArmed = false;
    mirror.muteArmed = false;
    mirror.onePassArmed = true;
    armLoopStartVolume_RT(mixer, mirror.voice, mirror.level());
}

// A digit sets the level (heard unless muted); ` sets 0, heard even while muted.
void levelJump_RT(Mixer& mixer, DeckMirror& mirror, std::uint32_t permille, bool evenMuted) {
    if (!mirror.digitsSetLevel)
        return;
    mirror.levelPermille = permille;
    if (mirror.muteMark && !evenMuted)
        return;
    mirror.sliderUp = permille >= 10;
    setVolume_RT(mixer, mirror.voice, mirror.level());
}

} // namespace

bool soundingKey(int key) {
    return key == ' ' || key == 'M' || key == 'J' || key == 'K' || key == '`' || key == '~' ||
           (key >= '0' && key <= '9');
}

bool pressKey_RT(int key, DeckMirror& mirror, Mixer& mixer) {
    if (!soundingKey(key) || mirror.voice >= kMaxVoices)
        return false;
    if (key == ' ')
        playStop_RT(mixer, mirror.voice);
    else if (key == 'M')
        mute_RT(mixer, mirror);
    else if (key == 'J')
        loopStart_RT(mixer, mirror);
    else if (key == 'K')
        onePass_RT(mixer, mirror);
    else if (key == '`' || key == '~')
        levelJump_RT(mixer, mirror, 0, true);
    else
        levelJump_RT(mixer, mirror, key == '0' ? 1000 : 100 * static_cast<std::uint32_t>(key - '0'), false);
    return true;
}

} // namespace spoolwave::audio
