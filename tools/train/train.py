"""Trains the built-in impulse network on generated shards, checkpointing to
$QUELORA_TRAIN_WORK/run_<seed>/ (default tools/train/work/) and resuming from the newest checkpoint there.

    OMP_WAIT_POLICY=PASSIVE /usr/bin/python3 tools/train/train.py --seed 1 --steps 5000

The run is deterministic for a seed and step count: shard k is made from (seed, k) and
training at step i draws only from the shards 0 .. initial + i // steps_per_shard, waiting for
the generator process (started here) when it lags. Streams are run in windows of 100 frames
with the GRU states carried from window to window, and split where the engine would zero the
states (ten consecutive silent frames).
"""
import argparse
import glob
import os
import signal
import subprocess
import sys
import time

import numpy as np
import torch

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import dsp  # noqa: E402
import mixer  # noqa: E402
import paths  # noqa: E402
from model import ImpulseNet, map_strength  # noqa: E402

WINDOW = 100
OVER_WEIGHT = 4.0
GATE_WIDTH = 0.08


def threshold(s):
    """How far (nepers) impulsive noise must lift a band before it is attenuated, for the
    user's strength s in [0, 1]: higher strength removes more."""
    return 0.8 * (1.0 - s) ** 1.5


def target_from_ratio(ratio, s):
    """Attenuation (nepers) for a band whose noisy/clean log ratio is `ratio`."""
    th = threshold(s)
    gate = torch.sigmoid((ratio - th) / GATE_WIDTH)
    return torch.clamp(ratio * gate, 0.0, 6.0)


def loss_fn(pred, tgt, weight):
    err = pred - tgt
    # a negative prediction where nothing should be removed is clamped by the engine: no cost
    err = torch.where((tgt <= 0) & (err < 0), torch.zeros_like(err), err)
    w = torch.where(err > 0, OVER_WEIGHT, 1.0) * weight
    return (w * err * err).sum() / weight.sum().clamp(min=1.0)


def segments(feat, start, end, min_len=WINDOW + 1):
    """Split a stream where ten consecutive silent frames would zero the engine's states.
    Returns (seg_start, seg_end) pairs; a segment starts with a fresh state and floor history."""
    silent = np.all(feat[start:end].astype(np.float32) <= dsp.BAND_FLOOR, axis=1)
    segs = []
    count = dsp.SILENT_LIMIT  # the engine starts skipping until the first sound
    seg = None
    for i, s in enumerate(silent):
        count = count + 1 if s else 0
        if count >= dsp.SILENT_LIMIT:
            if seg is not None:
                segs.append((start + seg, start + i))
                seg = None
        elif seg is None:
            seg = i
    if seg is not None:
        segs.append((start + seg, end))
    return [(a, b) for a, b in segs if b - a >= min_len]


class Pool:
    """The shards read so far; only the newest `keep` stay in memory (0 keeps all)."""

    def __init__(self, keep=0):
        self.keep = keep
        self.count = 0
        self.shards = {}
        self.streams = []  # (shard index, start, end, valid bands)

    def add(self, path):
        d = np.load(path)
        k = self.count
        self.count += 1
        feat = d["feat"]  # kept as float16: the pool grows to millions of frames
        ratio = d["ratio"]
        self.shards[k] = (feat, ratio)
        st = d["starts"]
        for j in range(len(st) - 1):
            for a, b in segments(feat, st[j], st[j + 1]):
                self.streams.append((k, a, b, int(d["valid"][j])))
        if self.keep and len(self.shards) > self.keep:
            old = k - self.keep
            del self.shards[old]
            self.streams = [s for s in self.streams if s[0] != old]


class Slots:
    """B parallel streams, each advanced by WINDOW frames per step."""

    def __init__(self, batch, rng):
        self.batch = batch
        self.stream = [None] * batch
        self.pos = np.zeros(batch, np.int64)
        self.strength = np.zeros(batch, np.float32)
        self.h1 = torch.zeros(batch, 128)
        self.h2 = torch.zeros(batch, 256)

    def state(self):
        return dict(stream=self.stream, pos=self.pos, strength=self.strength, h1=self.h1, h2=self.h2)

    def load(self, st):
        self.stream, self.pos, self.strength = list(st["stream"]), st["pos"], st["strength"]
        self.h1, self.h2 = st["h1"], st["h2"]

    def next_batch(self, pool, rng):
        b = self.batch
        x = np.empty((b, WINDOW, 3, dsp.BANDS), np.float32)
        y = np.empty((b, WINDOW, dsp.BANDS), np.float32)
        w = np.zeros((b, WINDOW, dsp.BANDS), np.float32)
        for i in range(b):
            cur = self.stream[i]
            if cur is None or cur[0] not in pool.shards or self.pos[i] + WINDOW > cur[2]:
                self.stream[i] = pool.streams[int(rng.integers(len(pool.streams)))]
                self.pos[i] = self.stream[i][1]
                self.strength[i] = rng.uniform(0, 1)
                self.h1[i] = 0
                self.h2[i] = 0
            elif rng.random() < 0.05:
                self.strength[i] = rng.uniform(0, 1)
            k, a, e, valid = self.stream[i]
            feat, ratio = pool.shards[k]
            p = self.pos[i]
            rows = np.full((WINDOW + 2, dsp.BANDS), dsp.BAND_FLOOR, np.float32)
            lo = max(a, p - 2)
            rows[lo - (p - 2):] = feat[lo:p + WINDOW]
            x[i] = np.stack([rows[:-2], rows[1:-1], rows[2:]], axis=1)
            # output at frame t is for frame t-1
            r0 = max(a, p - 1)
            tr = np.zeros((WINDOW, dsp.BANDS), np.float32)
            tr[r0 - (p - 1):] = ratio[r0:p + WINDOW - 1]
            y[i] = tr
            w[i, :, :valid] = 1.0
            if p == a:
                w[i, 0] = 0.0
            self.pos[i] = p + WINDOW
        return torch.from_numpy(x), torch.from_numpy(y), torch.from_numpy(w)


def run_dir(seed):
    return paths.run_dir(seed)


def latest_checkpoint(seed):
    c = sorted(glob.glob(os.path.join(run_dir(seed), "ckpt_*.pt")))
    return c[-1] if c else None


def group_nice(pid, value):
    """Where the kernel schedules by session (autogroup), a process's nice value only ranks it
    within its session: the generators' sessions get their niceness, so that they yield to
    training and to builds alike."""
    try:
        with open("/proc/%d/autogroup" % pid, "w") as f:
            f.write(str(value))
    except OSError:
        pass


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--steps", type=int, default=5000)
    ap.add_argument("--batch", type=int, default=32)
    ap.add_argument("--lr", type=float, default=1e-3)
    ap.add_argument("--threads", type=int, default=4)
    ap.add_argument("--initial-shards", type=int, default=24)
    ap.add_argument("--steps-per-shard", type=int, default=30)
    ap.add_argument("--checkpoint-minutes", type=float, default=4.0)
    ap.add_argument("--keep-every", type=int, default=500,
                    help="checkpoints at multiples of this step are kept and scored on the held-out sets")
    ap.add_argument("--generators", type=int, default=2, help="shard generator processes (nice 19)")
    ap.add_argument("--pool-shards", type=int, default=250,
                    help="newest shards held in memory (0: all); about 20 MB each")
    ap.add_argument("--no-select", action="store_true",
                    help="do not score kept checkpoints (evaluate.py --select) in the background")
    ap.add_argument("--init-model", default="",
                    help="start a new run from this model text (e.g. the built-in model) instead of random weights")
    ap.add_argument("--init-offset", type=float, default=0.15,
                    help="nepers the model text's mask was lowered by at export; added back at the start")
    ap.add_argument("--export", default="", help="export the final model to this JSON path")
    ap.add_argument("--export-offset", type=float, default=0.15,
                    help="nepers subtracted from the exported mask (calibrated through the plug-in; see README)")
    a = ap.parse_args()

    torch.set_num_threads(a.threads)
    torch.manual_seed(a.seed)
    os.makedirs(run_dir(a.seed), exist_ok=True)
    if not os.path.exists(os.path.join(paths.SOURCES, "sfx_kolf.pkl")):
        subprocess.run([sys.executable, os.path.join(HERE, "sources.py")], check=True)
    needed = a.initial_shards + a.steps // a.steps_per_shard + 1
    shard_seed = a.seed
    quiet = dict(os.environ, OMP_NUM_THREADS="1", OPENBLAS_NUM_THREADS="1")
    log = open(os.path.join(run_dir(a.seed), "mixer.log"), "a")
    wanted_file = os.path.join(run_dir(a.seed), "shards_wanted")
    # the generators run in their own session (so their own scheduling group): they keep only
    # a few shards ahead and do not take the trainer's share of the processor
    gens = [subprocess.Popen(["nice", "-n", "19", sys.executable, os.path.join(HERE, "mixer.py"),
                              "--seed", str(shard_seed), "--first", str(g),
                              "--count", str((needed - g + a.generators - 1) // a.generators),
                              "--step", str(a.generators), "--wanted-file", wanted_file],
                             stdout=log, stderr=subprocess.STDOUT, env=quiet, start_new_session=True)
            for g in range(a.generators)]
    for g in gens:
        group_nice(g.pid, 19)
    selector = [None]

    def select_in_background():
        if a.no_select or (selector[0] is not None and selector[0].poll() is None):
            return
        selector[0] = subprocess.Popen(["nice", "-n", "19", sys.executable, os.path.join(HERE, "evaluate.py"),
                                        "--select", run_dir(a.seed), "--threads", "1"],
                                       stdout=open(os.path.join(run_dir(a.seed), "select.log"), "a"),
                                       stderr=subprocess.STDOUT, env=quiet)

    # a plain kill must still stop the generator (finally runs on SystemExit)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    net = ImpulseNet()
    opt = torch.optim.Adam(net.parameters(), lr=a.lr)
    rng = np.random.default_rng(a.seed)
    slots = Slots(a.batch, rng)
    step = 0
    frames_seen = 0
    ck = latest_checkpoint(a.seed)
    if ck:
        st = torch.load(ck, weights_only=False)
        net.load_state_dict(st["net"])
        opt.load_state_dict(st["opt"])
        rng.bit_generator.state = st["rng"]
        slots.load(st["slots"])
        step, frames_seen = st["step"], st["frames_seen"]
        print("resumed from %s at step %d" % (ck, step), flush=True)
    elif a.init_model:
        import evaluate
        net.load_state_dict(evaluate.net_from_params(evaluate.params_from_json(a.init_model)).state_dict())
        with torch.no_grad():
            net.ConvOut4.bias += a.init_offset
        print("started from %s" % a.init_model, flush=True)

    pool = Pool(a.pool_shards)

    def ensure_shards(count):
        if pool.count < count:
            with open(wanted_file + ".tmp", "w") as f:
                f.write(str(count))
            os.replace(wanted_file + ".tmp", wanted_file)
        while pool.count < count:
            p = mixer.shard_path(shard_seed, pool.count)
            if not os.path.exists(p):
                if all(g.poll() is not None for g in gens) and not os.path.exists(p):
                    raise SystemExit("shard generator stopped before %s" % p)
                time.sleep(2)
                continue
            pool.add(p)

    def lr_at(i):
        warm = min(1.0, (i + 1) / 200)
        return a.lr * warm * (0.1 + 0.9 * 0.5 * (1 + np.cos(np.pi * min(1.0, i / a.steps))))

    def save():
        p = os.path.join(run_dir(a.seed), "ckpt_%07d.pt" % step)
        torch.save(dict(net=net.state_dict(), opt=opt.state_dict(), rng=rng.bit_generator.state,
                        slots=slots.state(), step=step, frames_seen=frames_seen, args=vars(a)), p + ".tmp")
        os.replace(p + ".tmp", p)
        for old in sorted(glob.glob(os.path.join(run_dir(a.seed), "ckpt_*.pt")))[:-3]:
            if int(old[-10:-3]) % a.keep_every != 0:
                os.remove(old)
        print("checkpoint %s" % p, flush=True)
        if step % a.keep_every == 0:
            select_in_background()

    net.train()
    last_save = time.time()
    t0 = time.time()
    run_loss = 0.0
    try:
        while step < a.steps:
            ensure_shards(min(needed, a.initial_shards + step // a.steps_per_shard))
            x, y, w = slots.next_batch(pool, rng)
            s = torch.from_numpy(slots.strength).view(-1, 1).expand(-1, WINDOW)
            tgt = target_from_ratio(y, s.unsqueeze(-1))
            for g in opt.param_groups:
                g["lr"] = lr_at(step)
            pred, h1, h2 = net(x, map_strength(s), slots.h1, slots.h2)
            loss = loss_fn(pred, tgt, w)
            opt.zero_grad()
            loss.backward()
            torch.nn.utils.clip_grad_norm_(net.parameters(), 1.0)
            opt.step()
            slots.h1, slots.h2 = h1.detach(), h2.detach()
            step += 1
            frames_seen += x.shape[0] * WINDOW
            run_loss += loss.item()
            if step % 50 == 0:
                el = time.time() - t0
                print("step %d loss %.4f lr %.2e frames %d pool %d shards %.0f frames/s" % (
                    step, run_loss / 50, lr_at(step), frames_seen, pool.count,
                    50 * x.shape[0] * WINDOW / el), flush=True)
                run_loss = 0.0
                t0 = time.time()
            if time.time() - last_save > a.checkpoint_minutes * 60 or step % a.keep_every == 0:
                save()
                last_save = time.time()
        if step % a.keep_every != 0:
            save()
    finally:
        for g in gens:
            g.terminate()
    if a.export:
        subprocess.run([sys.executable, os.path.join(HERE, "export.py"), "--checkpoint",
                        latest_checkpoint(a.seed), "--out", a.export, "--offset", str(a.export_offset)], check=True)


if __name__ == "__main__":
    main()
