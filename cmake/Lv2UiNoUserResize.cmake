# Adds "lv2:optionalFeature ui:noUserResize" to the UI's subject in an LV2 bundle's manifest.ttl.
#   cmake -DMANIFEST=<bundle>/manifest.ttl -DUI_URI=<the UI's URI> -P Lv2UiNoUserResize.cmake
# JUCE states it in ui.ttl only, which hosts that read just the manifest (jalv through lilv) never load:
# they treat the window as one the user may resize, and GTK never shrinks such a window by itself when
# the editor goes from 2x back to 1x. Running it twice leaves the manifest as after the first run.
if(NOT MANIFEST OR NOT UI_URI)
    message(FATAL_ERROR "MANIFEST and UI_URI are required")
endif()

file(READ "${MANIFEST}" text)
set(subject "<${UI_URI}>\n\ta ui:X11UI ;\n")
set(statement "\tlv2:optionalFeature ui:noUserResize ;\n")

string(FIND "${text}" "${subject}${statement}" already)
if(NOT already EQUAL -1)
    return()
endif()

string(FIND "${text}" "${subject}" at)
if(at EQUAL -1)
    message(FATAL_ERROR "${MANIFEST} has no X11 UI subject <${UI_URI}>")
endif()

string(REPLACE "${subject}" "${subject}${statement}" text "${text}")
file(WRITE "${MANIFEST}" "${text}")
