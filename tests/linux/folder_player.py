#!/usr/bin/env python3
"""The unpacked Linux tarball in a bare Debian system, used as a player uses it.

The player runs in the system under ROOT (by chroot, which starts it in
that system's "/", not in its own folder), on a private X server of this
machine's (tests/host/e2e_player.py), its sound to SDL's disk driver.

Checks: with the bundled game, the window "Halvenor" at the scale of
"config.cfg" shows the title picture of the golden run; a copy of the
folder with the end-to-end cartridge in it then goes through the Windows
zip's checks (tests/windows/wine_player.py): held keys reach the game, the
overlay opens, "2" and "3" change the window and "config.cfg", F10 and Yes
end with 0, and the next start reads the settings back. Both folders keep
their "config.cfg" beside the player.

    folder_player.py --root ROOT --folder FOLDER --golden PNG --name NAME

FOLDER is the unpacked tarball's folder inside ROOT.
"""

import argparse
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "host"))
sys.path.insert(0, os.path.join(HERE, "..", "windows"))

import e2e_player as e2e  # noqa: E402
import wine_player  # noqa: E402

TITLE_SCALE = 2
# The share of the golden title's pixels the window must show as they are:
# the title's own animation may change a few.
TITLE_SHARE = 0.95


def golden_pixels(path):
    result = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True,
                            timeout=e2e.WAIT)
    return result.stdout


def matching_share(shot, golden, scale):
    """The share of the golden picture's pixels that the window shows at
    the centre of their scaled squares."""
    width, _, rgb = shot
    width_golden, height_golden = wine_player.PICTURE
    matched = 0
    for y in range(height_golden):
        for x in range(width_golden):
            offset = 3 * ((y * scale + scale // 2) * width + x * scale + scale // 2)
            expected = tuple(golden[3 * (y * width_golden + x) : 3 * (y * width_golden + x) + 3])
            if offset + 3 <= len(rgb) and e2e.near(tuple(rgb[offset : offset + 3]), expected, 8):
                matched += 1
    return matched / (width_golden * height_golden)


class Rooted:
    """Host and in-system paths of one folder, and the command that starts
    its player in the system."""

    def __init__(self, root, inside):
        self.inside = inside
        self.host = root + inside
        self.command = ["chroot", root, os.path.join(inside, "halvenor")]

    def env(self, name):
        # The disk driver writes where the player sees the file: beside the
        # folder, as the end-to-end checks read it.
        return {"SDL_DISKAUDIOFILE": os.path.join(os.path.dirname(self.inside), name + ".audio")}


def title(display, folder, golden):
    with open(os.path.join(folder.host, "config.cfg"), "wb") as f:
        f.write(wine_player.config_with_scale(TITLE_SCALE))
    player = e2e.Player(display, folder.command, folder.host, extra_env=folder.env(os.path.basename(folder.host)))
    try:
        player.wait_window()
        player.wait_size(wine_player.scaled(TITLE_SCALE), "the window at the scale of config.cfg")
        share = 0.0

        def shown():
            nonlocal share
            share = matching_share(display.screenshot(player.window), golden, TITLE_SCALE)
            return share >= TITLE_SHARE

        try:
            e2e.poll(shown, "the golden title picture", interval=0.5)
        except e2e.Failure as failure:
            raise e2e.Failure("%s (%.1f%% of it shown)" % (failure, 100 * share))
        print("ok   the window \"Halvenor\" at scale %d shows the golden title picture (%.1f%% of its pixels)"
              % (TITLE_SCALE, 100 * share))
    finally:
        player.kill()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--folder", required=True)
    parser.add_argument("--golden", required=True)
    parser.add_argument("--name", required=True)
    args = parser.parse_args()
    bundled = Rooted(args.root, args.folder)
    own = Rooted(args.root, args.folder + "-own")
    shutil.copytree(bundled.host, own.host)
    for name, data in (("game.nes", e2e.test_cartridge()), ("palette.pal", e2e.test_palette()),
                       ("config.cfg", wine_player.config_with_scale(1))):
        with open(os.path.join(own.host, name), "wb") as f:
            f.write(data)
    display = player = None
    try:
        display = e2e.Display()
        title(display, bundled, golden_pixels(args.golden))
        env = own.env(os.path.basename(own.host))
        player, _, config = wine_player.play_in(display, own.command, own.host, env)
        e2e.poll(lambda: os.path.exists(player.audio) and e2e.audio_peak(player.audio) > 1000,
                 "the tone in the sound output")
        print("ok   the sound reaches SDL's output")
        wine_player.overlay_scale_and_quit(display, player, config)
        player.kill()
        player = None
        wine_player.start_again(display, own.command, own.host, env)
        e2e.check(not os.path.exists(os.path.join(args.root, "config.cfg")),
                  "config.cfg written in the folder the player was started in")
        print("ok   %s plays the tarball" % args.name)
        return 0
    except e2e.Failure as failure:
        print("FAIL %s: %s" % (args.name, failure))
        return 1
    finally:
        if player:
            player.kill()
        if display:
            display.close()


if __name__ == "__main__":
    sys.exit(main())
