local w = pickle.DataWriter.new(newproxy())
print(w, pcall(w.writeNumber, w, 1))
