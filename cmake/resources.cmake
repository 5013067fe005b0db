# Builds bin/resources (the model archive, the pictures and the message catalogs) and
# the desktop icons.
set(model_description ${VELORAM_MODELS_DIR}/face_detector.prototxt)
set(model_weights ${VELORAM_MODELS_DIR}/face_detector.caffemodel)
set(small_face_model ${VELORAM_MODELS_DIR}/small_face_detector.onnx)
set(small_face_licence ${VELORAM_MODELS_DIR}/small_face_detector.LICENSE)
if(NOT EXISTS ${model_description} OR NOT EXISTS ${model_weights} OR NOT EXISTS ${small_face_model}
   OR NOT EXISTS ${small_face_licence})
  message(FATAL_ERROR
    "The face detectors are missing: the build packs face_detector.prototxt, "
    "face_detector.caffemodel and small_face_detector.onnx (with its .LICENSE) from the "
    "folder the cache "
    "setting VELORAM_MODELS_DIR "
    "points at (now '${VELORAM_MODELS_DIR}'). Set it with -DVELORAM_MODELS_DIR=<folder>.")
endif()
find_program(MSGFMT_EXECUTABLE msgfmt REQUIRED)

# The key header changes exactly when the password does, so it stands for it here.
set(model_archive ${VELORAM_RESOURCE_DIR}/rsrc.dat)
add_custom_command(OUTPUT ${model_archive}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VELORAM_RESOURCE_DIR}
  COMMAND veloram_pack ${model_description} ${model_weights} ${small_face_model}
          ${VELORAM_ARCHIVE_PASSWORD} ${model_archive}
  DEPENDS veloram_pack ${model_description} ${model_weights} ${small_face_model}
          ${PROJECT_BINARY_DIR}/src/encryption_key_data.h
  COMMENT "Packing the face detectors into rsrc.dat"
  VERBATIM)

# The desktop icons are only installed, so they stay out of bin/resources.
set(VELORAM_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(VELORAM_ICON_DIR ${PROJECT_BINARY_DIR}/icons)
set(pictures ${VELORAM_RESOURCE_DIR}/veloram_logo.png ${VELORAM_RESOURCE_DIR}/copyrights.png)
foreach(size ${VELORAM_ICON_SIZES})
  list(APPEND pictures ${VELORAM_ICON_DIR}/${size}x${size}/veloram.png)
endforeach()
add_custom_command(OUTPUT ${pictures}
  COMMAND veloram_pictures ${VELORAM_RESOURCE_DIR} ${VELORAM_ICON_DIR} ${VELORAM_ICON_SIZES}
  DEPENDS veloram_pictures
  COMMENT "Drawing the logo, the credits and the icons"
  VERBATIM)

# wxWidgets looks for <prefix>/<language>/LC_MESSAGES/<domain>.mo under the resources.
file(GLOB translations CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/po/*.po)
set(catalogs "")
foreach(translation ${translations})
  get_filename_component(language ${translation} NAME_WE)
  set(catalog ${VELORAM_RESOURCE_DIR}/${language}/LC_MESSAGES/Veloram.mo)
  add_custom_command(OUTPUT ${catalog}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VELORAM_RESOURCE_DIR}/${language}/LC_MESSAGES
    COMMAND ${MSGFMT_EXECUTABLE} --check -o ${catalog} ${translation}
    DEPENDS ${translation}
    COMMENT "Compiling the ${language} messages"
    VERBATIM)
  list(APPEND catalogs ${catalog})
endforeach()

add_custom_target(veloram_resource_files ALL DEPENDS ${model_archive} ${pictures} ${catalogs})
