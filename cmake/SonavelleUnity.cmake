# Unity builds: test.sh configures with CMAKE_UNITY_BUILD=ON, so that each
# target's files are compiled a few at a time as one source, which parses the
# shared headers once per batch rather than once per file; on two cores it
# cuts the sanitizer build by more than a third. A plain configure builds file by
# file as before.
#
# A file whose anonymous namespace or file-level statics use a name another
# file of the same target also uses (kParams, Str, Put32 ...) cannot share a
# batch with that file: it is listed here and compiled on its own. Where such
# a helper is really the same logic in both files, sharing it is the better
# cure; then its file leaves this list.
include_guard(GLOBAL)

function(sv_compile_apart target)
  if(NOT TARGET ${target})
    return()
  endif()
  list(TRANSFORM ARGN PREPEND "${CMAKE_SOURCE_DIR}/")
  set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target}
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

if(NOT CMAKE_UNITY_BUILD)
  return()
endif()
sv_compile_apart(morvane_pages plugins/vsthost/src/VSTParamProp.cpp)
sv_compile_apart(sv_covercore cover/core/src/shell_registration.cpp)
sv_compile_apart(sv_coverui cover/app/src/object_dialogs.cpp cover/app/src/setup_dialogs.cpp)
sv_compile_apart(sv_directshow platform/directshow/src/filter_graph.cpp)
sv_compile_apart(sv_dsp dsp/src/fft_kernels.cpp dsp/src/fft_radix_generic.cpp dsp/src/fft_record_simd.cpp
  dsp/src/fft_tables_simd.cpp dsp/src/sse2_radix.cpp dsp/src/fft_tables.cpp dsp/src/phase.cpp
  dsp/src/magnitude.cpp dsp/src/simd7_radix.cpp)
sv_compile_apart(sv_effects_analysis editor/effects/analysis/src/AnalysisSettings.cpp
  editor/effects/analysis/src/SpectrumView.cpp)
sv_compile_apart(sv_engine_effects platform/engine/effects/src/declipper.cpp
  platform/engine/effects/src/delay_effects.cpp platform/engine/effects/src/dynamics.cpp
  platform/engine/effects/src/level_effects.cpp platform/engine/effects/src/noise_reduction.cpp
  platform/engine/effects/src/registration.cpp platform/engine/effects/src/hf_rebirth.cpp)
sv_compile_apart(sv_engine_filters platform/engine/filters/src/aiff_mark_names.cpp
  platform/engine/filters/src/chunk_layout.cpp platform/engine/filters/src/wav_header.cpp
  platform/engine/filters/src/import_filter.cpp)
sv_compile_apart(sv_test_probefilters tests/plugins/filtertest/probe_server.cpp)
sv_compile_apart(test_cd tests/editor/cd/cd_view_test.cpp tests/editor/cd/cd_file_test.cpp)
sv_compile_apart(test_dsp tests/dsp/simd7_radix_test.cpp tests/dsp/simd_pair_fft_test.cpp
  tests/dsp/simd_split_cplx_test.cpp tests/dsp/sse23_kernels_test.cpp)
sv_compile_apart(test_editor_effects tests/editor/effects/vst_chain_test.cpp)
sv_compile_apart(test_effects_analysis tests/editor/effects/analysis/analysis_views_test.cpp)
sv_compile_apart(test_options tests/editor/options/pages_test.cpp)
sv_compile_apart(test_platform_engine_effects tests/platform/engine/effects/declip_music_test.cpp
  tests/platform/engine/effects/denoise_music_test.cpp tests/platform/engine/effects/restoration_test.cpp)
sv_compile_apart(test_platform_framework tests/platform/framework/wizard_test.cpp)
sv_compile_apart(test_appshell tests/editor/app/shell/audio_window_test.cpp)
sv_compile_apart(test_platform_com tests/platform/com/activation_test.cpp)
