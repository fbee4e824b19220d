/*
 * Gathers the host parameters' IDs as string constants in one place, so the code that creates
 * parameters and the code that reads or saves them always spells each key the same way.
 */
#pragma once

/** The host parameters' IDs. They are the keys of saved states and host automation: never rename them. */
namespace ParameterIds
{
// The string value is what hosts and saved states see; the C++ constant name can change without
// touching them.
inline constexpr const char* statSensitivity = "stat_sensitivity";
inline constexpr const char* instatSensitivity = "instat_sensitivity";
inline constexpr const char* statMaxRed = "stat_max_red";
inline constexpr const char* instatMaxRed = "instat_max_red";
inline constexpr const char* lowMidFreq = "low_mid_freq";
inline constexpr const char* midHighFreq = "mid_high_freq";
inline constexpr const char* makeupGain = "makeup_gain";
inline constexpr const char* spectralMode = "spectral_mode";
inline constexpr const char* expertMode = "expert_mode";
inline constexpr const char* bypass = "bypass";
// The same four settings again for each of three regions, marked by the _low, _mid and _high
// suffixes, each a parameter of its own beside the unsuffixed ones above.
inline constexpr const char* statSensitivityLow = "stat_sensitivity_low";
inline constexpr const char* instatSensitivityLow = "instat_sensitivity_low";
inline constexpr const char* statMaxRedLow = "stat_max_red_low";
inline constexpr const char* instatMaxRedLow = "instat_max_red_low";
inline constexpr const char* statSensitivityMid = "stat_sensitivity_mid";
inline constexpr const char* instatSensitivityMid = "instat_sensitivity_mid";
inline constexpr const char* statMaxRedMid = "stat_max_red_mid";
inline constexpr const char* instatMaxRedMid = "instat_max_red_mid";
inline constexpr const char* statSensitivityHigh = "stat_sensitivity_high";
inline constexpr const char* instatSensitivityHigh = "instat_sensitivity_high";
inline constexpr const char* statMaxRedHigh = "stat_max_red_high";
inline constexpr const char* instatMaxRedHigh = "instat_max_red_high";
inline constexpr const char* linkChannels = "link_channels";
inline constexpr const char* onlyNoise = "only_noise";

/** Version hint of every parameter ID; raise it only for parameters added later. */
inline constexpr int versionHint = 1;
} // namespace ParameterIds
