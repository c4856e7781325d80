x = "done ✅"  # finished
