// simulator framework
