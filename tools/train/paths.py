"""Where the training tools keep what they generate (decoded sources, shards, checkpoints).

QUELORA_TRAIN_WORK moves it out of the work tree, so a long run survives a fresh checkout;
the default is tools/train/work/, which git ignores.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
WORK = os.path.abspath(os.environ.get("QUELORA_TRAIN_WORK", "") or os.path.join(HERE, "work"))
SOURCES = os.path.join(WORK, "sources")
SHARDS = os.path.join(WORK, "shards")


def run_dir(seed):
    return os.path.join(WORK, "run_%d" % seed)
