// An empty translation unit: the layer checks link whole layers and need a source of their own.
