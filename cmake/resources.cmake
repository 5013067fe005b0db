# Builds bin/resources: the model archive, the pictures and the message catalog.
add_custom_target(veloram_resources ALL)
