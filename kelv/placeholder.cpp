// object-file library
