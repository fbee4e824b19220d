"""The built-in impulse network in torch, computing what the Keras layer stack computes.

Every layer except the two GRUs works per frame, so a whole [batch, time] block is run
through them at once; the GRUs run over time with their states carried in and out.
Conversion to and from the stored layout of the model format lives in export.py.
"""
import torch
from torch import nn
import torch.nn.functional as F

BANDS = 128
CROPPED = 120
KERAS_BN_EPS = 1e-3
KERAS_BN_MOMENTUM = 0.01  # torch's momentum is 1 - Keras's 0.99


class ImpulseNet(nn.Module):
    def __init__(self):
        super().__init__()
        self.NormIn1 = nn.BatchNorm2d(1, eps=KERAS_BN_EPS, momentum=KERAS_BN_MOMENTUM)
        self.ConvIn1 = nn.Conv2d(1, 32, (3, 1))
        self.ConvIn3 = nn.Conv2d(32, 24, (1, 3), padding=(0, 1))
        self.ConvIn4 = nn.Conv2d(24, 24, (1, 3), padding=(0, 1))
        self.NormIn2 = nn.BatchNorm2d(24, eps=KERAS_BN_EPS, momentum=KERAS_BN_MOMENTUM)
        self.DenseBeforeGru = nn.Linear(CROPPED * 24, 128)
        self.GRU1 = nn.GRU(129, 128, batch_first=True)
        self.GRU2s = nn.GRU(257, 256, batch_first=True)
        self.Dense = nn.Linear(256, 128)
        self.NormOut1 = nn.BatchNorm1d(4, eps=KERAS_BN_EPS, momentum=KERAS_BN_MOMENTUM)
        self.ConvOut0 = nn.Conv1d(4, 64, 3, padding=1)
        self.ConvOut1 = nn.Conv1d(64, 32, 3, padding=1)
        self.ConvOut3 = nn.Conv1d(32, 16, 3, padding=1)
        self.ConvOut4 = nn.Conv1d(16, 1, 1)

    def encode(self, frames):
        """frames [N, 3, 128] -> DenseBeforeGru output [N, 128]."""
        x = frames[:, :, :CROPPED].unsqueeze(1)          # NCHW [N, 1, 3, 120]
        x = self.NormIn1(x)
        x = F.relu(self.ConvIn1(x))                       # [N, 32, 1, 120]
        x = F.relu(self.ConvIn3(x))
        x = F.relu(self.ConvIn4(x))
        x = self.NormIn2(x)                               # [N, 24, 1, 120]
        x = x.permute(0, 2, 3, 1).reshape(x.shape[0], -1)  # channels-last flatten
        return F.relu(self.DenseBeforeGru(x))

    def decode(self, g2):
        """GRU2s output [N, 256] -> band mask [N, 128]."""
        x = F.relu(self.Dense(g2))
        x = x.view(-1, 32, 4).permute(0, 2, 1)           # [N, 4 channels, 32 steps]
        x = self.NormOut1(x)
        x = F.relu(self.ConvOut0(x))
        x = F.interpolate(x, scale_factor=2, mode="nearest")
        x = F.relu(self.ConvOut1(x))
        x = F.interpolate(x, scale_factor=2, mode="nearest")
        x = torch.tanh(self.ConvOut3(x))
        x = self.ConvOut4(x)                              # [N, 1, 128]
        return x.reshape(-1, BANDS)

    def forward(self, frames, strength, h1, h2):
        """frames [B, T, 3, 128], strength [B, T] (already mapped), h1 [B, 128], h2 [B, 256].
        Returns mask [B, T, 128] and the final states."""
        b, t = frames.shape[:2]
        d = self.encode(frames.reshape(b * t, 3, BANDS)).view(b, t, 128)
        s = strength.reshape(b, t, 1)
        x1 = torch.cat([d, s], dim=2)
        g1, h1n = self.GRU1(x1, h1.unsqueeze(0))
        x2 = torch.cat([g1, d, s], dim=2)
        g2, h2n = self.GRU2s(x2, h2.unsqueeze(0))
        m = self.decode(g2.reshape(b * t, 256)).view(b, t, BANDS)
        return m, h1n[0], h2n[0]


def map_strength(s):
    """The engine's mapping of the impulse sensitivity (0..1) for the built-in model."""
    return 0.5 * s + 0.35
