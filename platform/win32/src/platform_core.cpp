// Settings store, strings and the rest of the platform core live beside this file.
