// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The sound effect bank: one clip per effect and one operation per clip.
// Levels and navigation reach the bank of the current scene through the
// class-wide `instance` and call an operation by name (`ButtonClick`,
// `Fail`). Each operation plays its clip once, at the bank's position in the
// world, at full volume; plays overlap freely. Clips are the scene's.
#pragma once

#include "engine/registry.hpp"

class AudioCtrl : public tq::Component {
    TQ_COMPONENT(AudioCtrl);

    // The registered bank; a destroyed bank counts as none.
    static inline tq::Instance<AudioCtrl> instance{"AudioCtrl"};

    // Clips, in the order scene files list them.
    tq::Clip drill;
    tq::Clip explosion;
    tq::Clip doorOpen;
    tq::Clip doorClose;
    tq::Clip computerClick;
    tq::Clip buttonClick;
    tq::Clip mosquito;
    tq::Clip flute;
    tq::Clip laserDeactivate;
    tq::Clip sleep;
    tq::Clip eat;
    tq::Clip ice;
    tq::Clip wheel;
    tq::Clip tape;
    tq::Clip steam;
    tq::Clip fire;
    tq::Clip drop;
    tq::Clip electricShock;
    tq::Clip scissorCut;
    tq::Clip bulbOff;
    tq::Clip camZoom;
    tq::Clip fail;
    tq::Clip vomit;
    tq::Clip perfume;
    tq::Clip sand;
    tq::Clip ouch;
    tq::Clip freeze;
    tq::Clip waterSplash;
    tq::Clip ballHit;
    tq::Clip punch;
    tq::Clip waterDrop;
    tq::Clip ball;
    tq::Clip match;
    tq::Clip stoneDoor;
    tq::Clip holy;
    tq::Clip walk6;
    tq::Clip bat;
    tq::Clip stoneBreak;
    tq::Clip zombie;
    tq::Clip coinsBag;
    tq::Clip coinDrop;

    void on_start() override;

    void Drill();
    void Explosion();
    void DoorOpen();
    void DoorClose();
    void ComputerClick();
    void ButtonClick();
    void Mosquito();
    void Flute();
    void Laser();
    void Sleep();
    void Eat();
    void Ice();
    void Wheel();
    void Tape();
    void Steam();
    void Fire();
    void Drop();
    void ElectricShock();
    void ScissorCut();
    void BulbOff();
    void Zoom();
    void Fail();
    void Vomit();
    void Perfume();
    void Sand();
    void Ouch();
    void Freeze();
    void WaterSplash();
    void BallHit();
    void Punch();
    void WaterDrop();
    void Ball();
    void Match();
    void StoneDoor();
    void Pray();
    void Walk6();
    void Bat();
    void StoneBreak();
    void Zombie();
    void CoinsBag();
    void CoinDrop();

private:
    void play_clip(const tq::Clip& clip);
};
