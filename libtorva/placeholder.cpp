// utility library
