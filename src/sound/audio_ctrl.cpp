// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "sound/audio_ctrl.hpp"

#include "engine/engine.hpp"

// Binds the bank's clip fields and play operations to text names, then carries the operations out.
// A call such as ButtonClick hands its own clip to play_clip, which passes it to the engine
// together with the position of the owning object. The operations keep no state and no handle to
// the sound they start, so nothing here can stop or alter one later. on_start offers the component
// to the shared instance, so callers that go through the instance depend on it having run.
TQ_REGISTER_CLASS(AudioCtrl) {
    // The strings are paired with member pointers by hand, so renaming a member in the class does
    // not rename it for the data that refers to it. A new effect needs a clip member, a method
    // declaration, a field line, an op line and a one-line body.
    c.field("drill", &AudioCtrl::drill);
    c.field("explosion", &AudioCtrl::explosion);
    c.field("doorOpen", &AudioCtrl::doorOpen);
    c.field("doorClose", &AudioCtrl::doorClose);
    c.field("computerClick", &AudioCtrl::computerClick);
    c.field("buttonClick", &AudioCtrl::buttonClick);
    c.field("mosquito", &AudioCtrl::mosquito);
    c.field("flute", &AudioCtrl::flute);
    c.field("laserDeactivate", &AudioCtrl::laserDeactivate);
    c.field("sleep", &AudioCtrl::sleep);
    c.field("eat", &AudioCtrl::eat);
    c.field("ice", &AudioCtrl::ice);
    c.field("wheel", &AudioCtrl::wheel);
    c.field("tape", &AudioCtrl::tape);
    c.field("steam", &AudioCtrl::steam);
    c.field("fire", &AudioCtrl::fire);
    c.field("drop", &AudioCtrl::drop);
    c.field("electricShock", &AudioCtrl::electricShock);
    c.field("scissorCut", &AudioCtrl::scissorCut);
    c.field("bulbOff", &AudioCtrl::bulbOff);
    c.field("camZoom", &AudioCtrl::camZoom);
    c.field("fail", &AudioCtrl::fail);
    c.field("vomit", &AudioCtrl::vomit);
    c.field("perfume", &AudioCtrl::perfume);
    c.field("sand", &AudioCtrl::sand);
    c.field("ouch", &AudioCtrl::ouch);
    c.field("freeze", &AudioCtrl::freeze);
    c.field("waterSplash", &AudioCtrl::waterSplash);
    c.field("ballHit", &AudioCtrl::ballHit);
    c.field("punch", &AudioCtrl::punch);
    c.field("waterDrop", &AudioCtrl::waterDrop);
    c.field("ball", &AudioCtrl::ball);
    c.field("match", &AudioCtrl::match);
    c.field("stoneDoor", &AudioCtrl::stoneDoor);
    c.field("holy", &AudioCtrl::holy);
    c.field("walk6", &AudioCtrl::walk6);
    c.field("bat", &AudioCtrl::bat);
    c.field("stoneBreak", &AudioCtrl::stoneBreak);
    c.field("zombie", &AudioCtrl::zombie);
    c.field("coinsBag", &AudioCtrl::coinsBag);
    c.field("coinDrop", &AudioCtrl::coinDrop);
    // The operation strings differ from the clip strings above by letter case: "drill" is the
    // clip, "Drill" the action that plays it. Laser, Zoom and Pray are the exceptions, with clips
    // named laserDeactivate, camZoom and holy.
    c.op("Drill", &AudioCtrl::Drill);
    c.op("Explosion", &AudioCtrl::Explosion);
    c.op("DoorOpen", &AudioCtrl::DoorOpen);
    c.op("DoorClose", &AudioCtrl::DoorClose);
    c.op("ComputerClick", &AudioCtrl::ComputerClick);
    c.op("ButtonClick", &AudioCtrl::ButtonClick);
    c.op("Mosquito", &AudioCtrl::Mosquito);
    c.op("Flute", &AudioCtrl::Flute);
    c.op("Laser", &AudioCtrl::Laser);
    c.op("Sleep", &AudioCtrl::Sleep);
    c.op("Eat", &AudioCtrl::Eat);
    c.op("Ice", &AudioCtrl::Ice);
    c.op("Wheel", &AudioCtrl::Wheel);
    c.op("Tape", &AudioCtrl::Tape);
    c.op("Steam", &AudioCtrl::Steam);
    c.op("Fire", &AudioCtrl::Fire);
    c.op("Drop", &AudioCtrl::Drop);
    c.op("ElectricShock", &AudioCtrl::ElectricShock);
    c.op("ScissorCut", &AudioCtrl::ScissorCut);
    c.op("BulbOff", &AudioCtrl::BulbOff);
    c.op("Zoom", &AudioCtrl::Zoom);
    c.op("Fail", &AudioCtrl::Fail);
    c.op("Vomit", &AudioCtrl::Vomit);
    c.op("Perfume", &AudioCtrl::Perfume);
    c.op("Sand", &AudioCtrl::Sand);
    c.op("Ouch", &AudioCtrl::Ouch);
    c.op("Freeze", &AudioCtrl::Freeze);
    c.op("WaterSplash", &AudioCtrl::WaterSplash);
    c.op("BallHit", &AudioCtrl::BallHit);
    c.op("Punch", &AudioCtrl::Punch);
    c.op("WaterDrop", &AudioCtrl::WaterDrop);
    c.op("Ball", &AudioCtrl::Ball);
    c.op("Match", &AudioCtrl::Match);
    c.op("StoneDoor", &AudioCtrl::StoneDoor);
    c.op("Pray", &AudioCtrl::Pray);
    c.op("Walk6", &AudioCtrl::Walk6);
    c.op("Bat", &AudioCtrl::Bat);
    c.op("StoneBreak", &AudioCtrl::StoneBreak);
    c.op("Zombie", &AudioCtrl::Zombie);
    c.op("CoinsBag", &AudioCtrl::CoinsBag);
    c.op("CoinDrop", &AudioCtrl::CoinDrop);
}

// Passes the component itself, not a copy, so the instance leads to the object whose clips the
// scene filled in. Registration waits for the start call, so constructing a bank is not enough to
// make it reachable.
void AudioCtrl::on_start() { instance.register_if_none(*this); }

// The one route from the operations to the engine, so a change of volume or placement made here
// reaches all the effects. The position is read at each call: a bank moved between two calls plays
// the second clip from its new place.
void AudioCtrl::play_clip(const tq::Clip& clip) { engine().play_sound(clip, object().world_position(), 1.0f); }

// The bodies follow the order of the op lines above, which makes the pairs easy to compare; the
// order has no effect at run time.
void AudioCtrl::Drill() { play_clip(drill); }
void AudioCtrl::Explosion() { play_clip(explosion); }
void AudioCtrl::DoorOpen() { play_clip(doorOpen); }
void AudioCtrl::DoorClose() { play_clip(doorClose); }
void AudioCtrl::ComputerClick() { play_clip(computerClick); }
void AudioCtrl::ButtonClick() { play_clip(buttonClick); }
void AudioCtrl::Mosquito() { play_clip(mosquito); }
void AudioCtrl::Flute() { play_clip(flute); }
// Plays laserDeactivate; there is no clip called laser.
void AudioCtrl::Laser() { play_clip(laserDeactivate); }
void AudioCtrl::Sleep() { play_clip(sleep); }
void AudioCtrl::Eat() { play_clip(eat); }
void AudioCtrl::Ice() { play_clip(ice); }
void AudioCtrl::Wheel() { play_clip(wheel); }
void AudioCtrl::Tape() { play_clip(tape); }
void AudioCtrl::Steam() { play_clip(steam); }
void AudioCtrl::Fire() { play_clip(fire); }
void AudioCtrl::Drop() { play_clip(drop); }
void AudioCtrl::ElectricShock() { play_clip(electricShock); }
void AudioCtrl::ScissorCut() { play_clip(scissorCut); }
void AudioCtrl::BulbOff() { play_clip(bulbOff); }
void AudioCtrl::Zoom() { play_clip(camZoom); }
void AudioCtrl::Fail() { play_clip(fail); }
void AudioCtrl::Vomit() { play_clip(vomit); }
void AudioCtrl::Perfume() { play_clip(perfume); }
void AudioCtrl::Sand() { play_clip(sand); }
void AudioCtrl::Ouch() { play_clip(ouch); }
void AudioCtrl::Freeze() { play_clip(freeze); }
void AudioCtrl::WaterSplash() { play_clip(waterSplash); }
void AudioCtrl::BallHit() { play_clip(ballHit); }
void AudioCtrl::Punch() { play_clip(punch); }
void AudioCtrl::WaterDrop() { play_clip(waterDrop); }
void AudioCtrl::Ball() { play_clip(ball); }
void AudioCtrl::Match() { play_clip(match); }
void AudioCtrl::StoneDoor() { play_clip(stoneDoor); }
// Plays holy, so a scene that sets up this effect fills in "holy" but calls "Pray".
void AudioCtrl::Pray() { play_clip(holy); }
void AudioCtrl::Walk6() { play_clip(walk6); }
void AudioCtrl::Bat() { play_clip(bat); }
void AudioCtrl::StoneBreak() { play_clip(stoneBreak); }
void AudioCtrl::Zombie() { play_clip(zombie); }
void AudioCtrl::CoinsBag() { play_clip(coinsBag); }
void AudioCtrl::CoinDrop() { play_clip(coinDrop); }
