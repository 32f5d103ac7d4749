"""The endurance and fault checks of jumbrel, run by bench/endurance."""
