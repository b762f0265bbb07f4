// A translation unit for the libraries of the layer check's project.
