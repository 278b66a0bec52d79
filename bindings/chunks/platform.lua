platform = "linux"
configuration = "master"
